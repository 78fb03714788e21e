#pragma once

#include <QObject>

// Declared apart from its cases: moc cannot read some of their string literals.
class ProtocolTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void encodeCommand_data();
    void encodeCommand();
    void parseMessage_data();
    void parseMessage();
    void framing_data();
    void framing();
    void framingStopsWhenAsked();
    void discardingHoldsNoMemory();
    void nowPlayingEquality_data();
    void nowPlayingEquality();
};
