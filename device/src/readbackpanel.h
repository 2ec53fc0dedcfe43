#pragma once

#include "session/screenparameters.h"

#include <QGroupBox>

#include <array>

class QLabel;

namespace lv::device {

// What a controller answered to "Parameters Read-back", field by field,
// each value red where it differs from the screen's record.
class ReadBackPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit ReadBackPanel(QWidget* parent = nullptr);

    void showAnswer(const session::ReadBackDisplay& display);
    void clear();
    // The value shown for a field (tests and screenshots).
    QLabel* value(session::ReadBackField field) const;

private:
    std::array<QLabel*, session::kReadBackFieldCount> m_values{};
};

} // namespace lv::device
