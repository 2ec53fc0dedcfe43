#pragma once

#include "editor/editflags.h"

#include "session/programsettings.h"

#include "document/json.h"

#include <QDate>
#include <QWidget>

#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace lv::editor {

// The program's property page: name, kind, play count or length, the date
// range and daily window with their checks, the weekdays and the border. It
// shows a program record and says what the operator changed as the page's
// values; the session's rules turn them into a record, the window saves it.
class ProgramPage : public QWidget {
    Q_OBJECT
public:
    // What changed, so that consecutive edits of one field make one undo step.
    enum Field { Name, PlayMode, Times, Length, Aging, Dates, PlayTime, DailyTimes, Weekly, Border };

    ProgramPage(EditFlags& flags, QWidget* parent = nullptr);

    void fill(const doc::Json& program, int screenColors, QDate today);
    session::ProgramSettings settings() const { return m_settings; }

    // The page's controls, for the front end's tests.
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* typeList() const { return m_type; }
    QPushButton* dynamicSendButton() const { return m_sendDynamic; }
    QRadioButton* orderPlay() const { return m_order; }
    QRadioButton* timePlay() const { return m_timed; }
    QSpinBox* timesBox() const { return m_times; }
    QSpinBox* lengthBox() const { return m_length; }
    QCheckBox* agingCheck() const { return m_aging; }
    QDateEdit* startDate() const { return m_startDate; }
    QDateEdit* endDate() const { return m_endDate; }
    QCheckBox* playTimeCheck() const { return m_playTime; }
    QTimeEdit* startTime() const { return m_startTime; }
    QTimeEdit* endTime() const { return m_endTime; }
    QCheckBox* weeklyCheck() const { return m_weekly; }
    QCheckBox* dayCheck(int dayOfWeek) const { return m_days[dayOfWeek - 1]; }
    QGroupBox* borderBox() const { return m_border; }
    QComboBox* patternList() const { return m_pattern; }
    QRadioButton* sourceButton(int mode) const { return m_source[mode]; }
    QComboBox* borderColorList() const { return m_borderColor; }
    // Says which files of the program's areas are missing; hidden when none is.
    QLabel* missingFilesWarning() const { return m_missing; }
    // Why the program can never play (translated), shown as a warning line;
    // empty hides it.
    void setNeverPlays(const std::string& reason);
    QLabel* neverPlaysWarning() const { return m_never; }

signals:
    void settingsEdited(const session::ProgramSettings& settings, int field);
    // "Program type": NormalProgram or DynamicProgram.
    void kindChosen(int kind);
    // "Dynamic Program" (shown for a dynamic program): send it alone.
    void dynamicProgramSendRequested();
    // A check corrected a value: the message for the operator.
    void message(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void fillPatterns();
    void updateEnabled();
    session::ProgramSettings fromControls() const;
    void showSettings(const session::ProgramSettings& s);
    void edited(int field);
    void browseBorderFile();

    EditFlags& m_flags;
    session::ProgramSettings m_settings;
    int m_colors = 1;
    int m_kind = 7;

    QLabel* m_missing = nullptr;
    std::vector<std::string> m_missingFiles;
    void showMissingFiles();
    QLabel* m_never = nullptr;
    std::string m_neverReason;
    void showNeverPlays();
    QLabel* m_nameLabel;
    QLineEdit* m_name;
    QLabel* m_typeLabel;
    QComboBox* m_type;
    QPushButton* m_sendDynamic;
    QLabel* m_playLabel;
    QRadioButton* m_order;
    QSpinBox* m_times;
    QLabel* m_timesUnit;
    QRadioButton* m_timed;
    QSpinBox* m_length;
    QLabel* m_lengthUnit;
    QCheckBox* m_aging;
    QLabel* m_startDateLabel;
    QDateEdit* m_startDate;
    QLabel* m_endDateLabel;
    QDateEdit* m_endDate;
    QCheckBox* m_playTime;
    QLabel* m_startTimeLabel;
    QTimeEdit* m_startTime;
    QLabel* m_endTimeLabel;
    QTimeEdit* m_endTime;
    QCheckBox* m_weekly;
    QCheckBox* m_days[7];
    QGroupBox* m_border;
    QLabel* m_sourceLabel;
    QRadioButton* m_source[3];
    QLabel* m_patternLabel;
    QComboBox* m_pattern;
    QLabel* m_borderColorLabel;
    QComboBox* m_borderColor;
    QLabel* m_fileLabel;
    QLineEdit* m_file;
    QPushButton* m_browse;
    QLabel* m_styleLabel;
    QComboBox* m_style;
    QLabel* m_speedLabel;
    QComboBox* m_speed;
    QLabel* m_stepLabel;
    QComboBox* m_step;
    QLabel* m_widthLabel;
    QLabel* m_width;
};

// The translated entries of the speed lists: "1(Fastest)", "2", ... "24(Slowest)".
QStringList speedEntries();

} // namespace lv::editor
