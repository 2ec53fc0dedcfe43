/*
 * Shows a controller's parameter read-back as a form with one elided label per
 * session::ReadBackField, kept in m_values at the field's enum value. showAnswer copies each entry
 * the answer covers into its label and marks differing values with a style and a "differs"
 * property; clear resets every label. Fields the answer does not cover keep their previous text.
 */
#include "readbackpanel.h"

#include "device/elidedlabel.h"
#include "i18n/translate.h"

#include <QFormLayout>
#include <QLabel>

namespace lv::device {

using session::ReadBackField;

ReadBackPanel::ReadBackPanel(QWidget* parent)
    : QGroupBox(qtr("Parameters Read-back"), parent)
{
    // The table's order is the form's row order. N_ only marks the captions for translation; qtr
    // translates them when each row is added. Every field must appear once, because showAnswer and
    // clear visit every slot of m_values.
    static const std::pair<ReadBackField, const char*> rows[] = {
        {ReadBackField::Controller, N_("Controller")},       {ReadBackField::Address, N_("ID")},
        {ReadBackField::BaudRate, N_("Baudrate")},           {ReadBackField::Width, N_("Width")},
        {ReadBackField::Height, N_("Height")},               {ReadBackField::Color, N_("Screen Color")},
        {ReadBackField::Pixels, N_("Pixels")},               {ReadBackField::MirrorMode, N_("Data flow")},
        {ReadBackField::OePolarity, N_("OE Polarity")},      {ReadBackField::DataPolarity, N_("Data Polarity")},
        {ReadBackField::RowOrder, N_("Row order")},          {ReadBackField::ScanFrequency, N_("Scan frequency")},
        {ReadBackField::LineBlanking, N_("Line blanking time")}, {ReadBackField::ScanMode, N_("Scanning Mode")},
        {ReadBackField::FlowItem, N_("Flow")},
    };
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto& [field, caption] : rows) {
        // A long answer ("not reported over the serial link", a flow
        // item's name) ends in "…" rather than widen the dialog.
        auto* value = new ElidedLabel(1, this);
        // The object name carries the field's enum value, for example readBack3, so tests can find
        // a row without its translated caption.
        value->setObjectName(QStringLiteral("readBack%1").arg(static_cast<int>(field)));
        // Room for a number or a colour's name whole.
        value->setMinimumWidth(value->fontMetrics().averageCharWidth() * 12);
        // Stored by enum value, not by table position, so value() and showAnswer index the same
        // slot.
        m_values[static_cast<std::size_t>(field)] = value;
        form->addRow(qtr(caption), value);
    }
}

void ReadBackPanel::showAnswer(const session::ReadBackDisplay& display)
{
    // display.fields is read with the same index as m_values, one entry per field in enum order.
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const session::ReadBackEntry& entry = display.fields[i];
        QLabel* value = m_values[i];
        // A field the answer is too short for keeps what it showed.
        if (!entry.shown)
            continue;
        value->setText(QString::fromStdString(entry.text));
        // The style and the "differs" property always change together. Tests can read the property
        // without parsing the style sheet.
        value->setStyleSheet(entry.differs ? QStringLiteral("color: #C62828; font-weight: bold;") : QString());
        value->setProperty("differs", entry.differs);
    }
}

void ReadBackPanel::clear()
{
    for (QLabel* value : m_values) {
        value->clear();
        value->setStyleSheet(QString());
        // Resets the property as well, so a cleared panel reports no differences.
        value->setProperty("differs", false);
    }
}

QLabel* ReadBackPanel::value(ReadBackField field) const
{
    // Indexes by the enum value, matching the slots filled in the constructor.
    return m_values[static_cast<std::size_t>(field)];
}

} // namespace lv::device
