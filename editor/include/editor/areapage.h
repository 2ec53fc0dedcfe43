#pragma once

#include "editor/editflags.h"

#include "session/arealayout.h"
#include "session/areasettings.h"

#include "document/json.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace lv::editor {

// The property page of an area, for every kind: its name, place, size and
// border; the file list of picture/text and dynamic areas; the sensor
// settings of temperature, humidity and noise areas; and the characters its
// content holds that the screen cannot show. Like the program page it shows
// a record and says what the operator changed; the rules are the session's.
class AreaPage : public QWidget {
    Q_OBJECT
public:
    AreaPage(EditFlags& flags, QWidget* parent = nullptr);

    struct Screen {
        int colors = 1;
        session::InnerBounds bounds;
        bool chineseUnits = false;
    };
    void fill(const doc::Json& area, const Screen& screen, int fileIndex);
    // The characters the area's content cannot show (known: looked for).
    void setWarnings(const std::vector<std::string>& warnings, bool known);
    int selectedFile() const;
    // X, Y, Width and Height of the area while it is dragged; nothing is written.
    void showDraggedRect(const session::AreaRect& rect);
    const doc::Json& area() const { return m_area; }

    // Where "Open" starts: the program folder's Documents.
    void setDocumentsFolder(const QString& folder) { m_documents = folder; }
    // Adds a file as the "Open" button's dialog would.
    // createdByEditor: a text file made by "Text" (one page).
    void addFile(const QString& path, bool createdByEditor = false);
    // Selects a file of the list and shows it (a new text file once typed).
    void selectFile(int file);
    // Asked before a kind the program file gets no pages for is added; true adds it.
    void setConfirm(std::function<bool(const QString&)> confirm) { m_confirm = std::move(confirm); }
    QPushButton* textButton() const { return m_text; }
    QPushButton* removeButton() const { return m_remove; }

    // The page's controls, for the front end's tests.
    QLineEdit* nameEdit() const { return m_name; }
    QSpinBox* coordinateBox(session::AreaField field) const;
    QCheckBox* borderCheck() const { return m_rimOn; }
    QListWidget* fileList() const { return m_files; }
    QComboBox* effectList() const { return m_effect; }
    // "Encoding", "Single, multi-line display", "Automatic NewLine".
    QComboBox* textOptionList(session::TextOption option) const { return m_textOptions[static_cast<int>(option)]; }
    QGroupBox* sensorBox() const { return m_sensor; }
    QLineEdit* captionEdit() const { return m_caption; }
    QSpinBox* captionSizeBox() const { return m_size; }
    QComboBox* fontList() const { return m_font; }
    QDoubleSpinBox* correctionBox() const { return m_correction; }
    QLabel* warningLabel() const { return m_warnings; }
    // Shown for an area stored off the controller's grid of 8 columns.
    QLabel* gridWarningLabel() const { return m_gridWarning; }
    QPushButton* alignButton() const { return m_align; }

signals:
    void nameEdited(const std::string& name);
    // A coordinate typed (empty: nothing), to be corrected by the layout rules.
    void coordinateEdited(session::AreaField field, std::optional<int> value);
    // Any other change: the area record as the page leaves it.
    void areaEdited(const doc::Json& area, const QString& what, int field);
    void fileSelected(int file);
    // "Align": the area to be stored where the controller draws it.
    void alignRequested();
    // "Text": a new text file for the area, to be typed in the text editor.
    void newTextFileRequested();
    // A double click on a plain text file of the list.
    void textFileOpened(int file);

protected:
    void changeEvent(QEvent* event) override;

private:
    // One field for each text list: steps through one list merge, a change
    // of another list is a step of its own.
    enum Field { Border = 100, FileList, FileSettings, Sensor, Caption, TextOptions, LastTextOption = TextOptions + 2 };
    void build();
    void retranslate();
    void show();
    void fillColors(QComboBox* list, const std::vector<int>& colors, int selected);
    void editRecord(const doc::Json& area, const char* what, int field);
    void sensorEdited(int field);
    void fileSettingsEdited();

    EditFlags& m_flags;
    doc::Json m_area = doc::Json::object();
    Screen m_screen;
    int m_fileIndex = 0;
    QString m_documents;
    std::function<bool(const QString&)> m_confirm;

    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_coordLabels[4];
    QSpinBox* m_coords[4];
    QWidget* m_gridRow;
    QLabel* m_gridWarning;
    QPushButton* m_align;
    QLabel* m_rimLabel;
    QCheckBox* m_rimOn;
    QSpinBox* m_rimWidth;
    QComboBox* m_rimColor;

    QGroupBox* m_fileBox;
    QListWidget* m_files;
    QPushButton* m_open;
    QPushButton* m_text;
    QPushButton* m_up;
    QPushButton* m_down;
    QPushButton* m_remove;
    QLabel* m_effectLabel;
    QComboBox* m_effect;
    QLabel* m_speedLabel;
    QComboBox* m_speed;
    QLabel* m_holdLabel;
    QSpinBox* m_hold;
    QLabel* m_textOptionLabels[3];
    QComboBox* m_textOptions[3];

    QGroupBox* m_sensor;
    QFormLayout* m_sensorForm;
    QLabel* m_sensorTypeLabel;
    QComboBox* m_sensorType;
    QLabel* m_unitLabel;
    QComboBox* m_unit;
    QLabel* m_modeLabel;
    QComboBox* m_mode;
    QLabel* m_correctionLabel;
    QDoubleSpinBox* m_correction;
    QLabel* m_thresholdLabel;
    QSpinBox* m_threshold;
    QComboBox* m_condition;
    QLabel* m_colorLabel;
    QComboBox* m_color;
    QLabel* m_errorColorLabel;
    QComboBox* m_errorColor;
    QLabel* m_captionLabel;
    QLineEdit* m_caption;
    QLabel* m_fontLabel;
    QComboBox* m_font;
    QLabel* m_sizeLabel;
    QSpinBox* m_size;
    QToolButton* m_bold;
    QToolButton* m_italic;
    QToolButton* m_underline;

    QLabel* m_warnings;
};

} // namespace lv::editor
