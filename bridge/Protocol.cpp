#include "Protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvel {

namespace {

// One JSON value as compact text, escaped by Qt's own writer.
QByteArray jsonText(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Read through the object's own reference: a QJsonValue copy of each member costs more than
// the member itself.
QString text(QJsonValueConstRef value)
{
    return value.isString() ? value.toString() : QString();
}

std::optional<CoverAddress> artworkURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // A loader repeats its cover with every change of playing state; parsing the same address
    // again would cost more than the rest of the message.
    thread_local QString lastText;
    thread_local std::optional<CoverAddress> lastURL;
    if (text == lastText)
        return lastURL;
    CoverAddress address(text);
    // Only an absolute address can be downloaded.
    std::optional<CoverAddress> result;
    if (address.url.isValid() && !address.url.isRelative())
        result = std::move(address);
    lastText = text;
    lastURL = result;
    return result;
}

// Looks a member up without materialising its key or a copy of its value.
template <typename Read> void member(const QJsonObject& object, QLatin1StringView key, Read&& read)
{
    const auto it = object.constFind(key);
    if (it != object.constEnd())
        read(*it);
}

NowPlaying nowPlayingFrom(const QJsonObject& object)
{
    NowPlaying record;
    member(object, QLatin1StringView("title"),
           [&](QJsonValueConstRef v) { record.title = text(v); });
    member(object, QLatin1StringView("artist"),
           [&](QJsonValueConstRef v) { record.artist = text(v); });
    member(object, QLatin1StringView("album"),
           [&](QJsonValueConstRef v) { record.album = text(v); });
    member(object, QLatin1StringView("artwork"),
           [&](QJsonValueConstRef v) { record.artworkURL = artworkURL(text(v)); });
    // Only a JSON boolean counts: 1 or "true" read as false.
    member(object, QLatin1StringView("playing"),
           [&](QJsonValueConstRef v) { record.isPlaying = v.isBool() && v.toBool(); });
    member(object, QLatin1StringView("source"),
           [&](QJsonValueConstRef v) { record.source = text(v); });
    return record;
}

} // namespace

QByteArray encodeCommand(const QString& command, const std::optional<CommandArgument>& argument)
{
    // Written by hand so that "command" comes first, as a person reading the stream expects;
    // QJsonObject would sort the keys.
    QByteArray line = "{\"command\":" + jsonText(command);
    if (argument) {
        const QJsonValue value =
            std::visit([](const auto& v) { return QJsonValue(v); }, argument->value);
        line += ",\"argument\":" + jsonText(value);
    }
    line += "}\n";
    return line;
}

Message parseMessage(QByteArrayView frame)
{
    // The document copies what it keeps, so the frame's bytes need not be copied first.
    const QByteArray bytes = QByteArray::fromRawData(frame.data(), frame.size());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::monostate{};
    const QJsonObject object = document.object();
    const auto type = object.constFind(QLatin1StringView("type"));
    if (type == object.constEnd() || !type->isString())
        return std::monostate{};
    const QString typeName = type->toString();

    if (typeName == QLatin1StringView("nowPlaying"))
        return nowPlayingFrom(object);
    if (typeName == QLatin1StringView("log")) {
        const auto message = object.constFind(QLatin1StringView("message"));
        return LogText{message == object.constEnd() ? QString() : text(*message)};
    }
    return std::monostate{};
}

} // namespace tarvel
