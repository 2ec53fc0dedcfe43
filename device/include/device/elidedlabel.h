#pragma once

#include <QLabel>

namespace lv::device {

// A label for reports whose length is not known in advance (a job's
// status, a controller's answer, the gateway's complaint): it keeps the
// size its layout gives it, shows as many lines as it was made for and
// ends a line that does not fit with "…". The whole text stays its text()
// and shows as its tooltip while part of it is hidden, so that a long
// report never widens or heightens the window it sits in.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(int lines = 1, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Whether some of the text is hidden at the present size.
    bool isElided() const;
    // The lines as they are drawn.
    QStringList shownLines() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_lines;
};

} // namespace lv::device
