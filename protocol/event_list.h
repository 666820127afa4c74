#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "protocol/commands.h"

namespace kelo {

class ExchangeEngine;
class IControlAccess;
class TextTable;

// The EVENTS group: lines live in list box 1055; the Get All address lives in the engine.
class EventList {
public:
    // Text id of our own for the download progress (fallback "Records received: %1 of %2").
    static constexpr int kProgressTextId = 2010;

    EventList(ExchangeEngine& engine, IControlAccess& controls, const TextTable& texts);

    void OnEventReply(const Frame& reply);
    void OnGetAllReply(const Frame& reply);
    void AddRecordLines(const QString& eventLine, const QString& detailLine);
    void OnGetAll();
    void OnClearEvents();

    // Writes the list to `path` in the event log format. On failure returns false and
    // sets `message` to what the user must be told.
    bool saveToFile(const QString& path, QString& message) const;

    bool downloadRunning() const { return m_downloadRunning; }
    int recordsReceived() const { return m_recordsReceived; }

private:
    void updateProgress();

    ExchangeEngine& m_engine;
    IControlAccess& m_controls;
    const TextTable& m_texts;
    bool m_downloadRunning = false;
    int m_recordsReceived = 0;
};

// The event log file's bytes: Windows-1252, CR LF, an event line joined to a following line
// whose second character is '*' by ten blanks.
QByteArray formatEventLog(const QStringList& lines);

}  // namespace kelo
