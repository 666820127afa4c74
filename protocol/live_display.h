#pragma once

namespace kelo {

class IControlAccess;
class TextTable;

// The STATUS indicators, the version in the status line and the clock line show the last
// values received. While they are not live (no link, or a new link whose first reply of their
// kind has not arrived) they are shown greyed, so an old light is not taken for a live one.
// Their states and texts are left exactly as they are: only the greying is added. The status
// line's tooltip counts the complete and incomplete replies since Connect.
class LiveDisplay {
public:
    LiveDisplay(IControlAccess& controls, const TextTable& texts);

    // Connect pressed: nothing shown is from the new link yet.
    void onConnect();
    // After a tick: the link state, and whether a reply was read whole with code `replyCode`
    // (0 when no whole reply was read).
    void afterTick(bool connected, int replyCode, int complete, int incomplete);
    // A clock reply arrived; the clock line takes it at its next refresh.
    void onClockReply() { m_clockReplySeen = true; }
    // The clock line was rewritten.
    void onClockTextRefreshed();
    // Shows the greying and the tooltip as they stand.
    void show();

    bool statusLive() const { return m_status; }
    bool versionLive() const { return m_version; }
    bool clockLive() const { return m_clock; }

private:
    void reset();

    IControlAccess& m_controls;
    const TextTable& m_texts;
    bool m_status = false;
    bool m_versionReplySeen = false;
    bool m_version = false;
    bool m_clockReplySeen = false;
    bool m_clock = false;
    int m_complete = 0;
    int m_incomplete = 0;
    // The counts the tooltip shows (-1: none shown yet).
    int m_shownComplete = -1;
    int m_shownIncomplete = -1;
};

}  // namespace kelo
