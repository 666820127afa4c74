#include "protocol/live_display.h"

#include "controls/control_access.h"
#include "controls/control_ids.h"
#include "protocol/commands.h"
#include "texts/text_table.h"

namespace kelo {

namespace {

constexpr int kIndicators[] = {ctl::BattOk,  ctl::MainsOk, ctl::Ready,   ctl::Heat,
                               ctl::HtError, ctl::LowOk,   ctl::FluidOk, ctl::SysOk};

}  // namespace

LiveDisplay::LiveDisplay(IControlAccess& controls, const TextTable& texts)
    : m_controls(controls), m_texts(texts) {}

void LiveDisplay::reset() {
    m_status = false;
    m_versionReplySeen = false;
    m_version = false;
    m_clockReplySeen = false;
    m_clock = false;
}

void LiveDisplay::onConnect() {
    reset();
    m_complete = 0;
    m_incomplete = 0;
    show();
}

void LiveDisplay::afterTick(bool connected, int replyCode, int complete, int incomplete) {
    m_complete = complete;
    m_incomplete = incomplete;
    if (!connected) {
        reset();
    } else if (replyCode != 0) {
        // The status line took the version before this reply was handled, so the version a
        // version reply brings shows from the next whole reply on.
        if (m_versionReplySeen)
            m_version = true;
        if (replyCode == CMD_GET_VERSION)
            m_versionReplySeen = true;
        if (replyCode == CMD_GET_STATUS)
            m_status = true;
    }
    show();
}

void LiveDisplay::onClockTextRefreshed() {
    if (m_clockReplySeen)
        m_clock = true;
}

void LiveDisplay::show() {
    for (int id : kIndicators) {
        if (m_controls.isEnabled(id) != m_status)
            m_controls.setEnabled(id, m_status);
    }
    if (m_controls.isEnabled(ctl::StatusLine) != m_version)
        m_controls.setEnabled(ctl::StatusLine, m_version);
    if (m_controls.isEnabled(ctl::ClockLine) != m_clock)
        m_controls.setEnabled(ctl::ClockLine, m_clock);
    // Only when the counts changed: the tick runs this every 120 ms, and a text lookup reads
    // texts.txt.
    if (m_complete == m_shownComplete && m_incomplete == m_shownIncomplete)
        return;
    m_controls.setToolTip(ctl::StatusLine,
                          m_texts.text(txt::ReplyCounts)
                              .arg(QString::number(m_complete), QString::number(m_incomplete)));
    m_shownComplete = m_complete;
    m_shownIncomplete = m_incomplete;
}

}  // namespace kelo
