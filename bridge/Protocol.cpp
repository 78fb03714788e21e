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

QString stringMember(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QUrl> artworkMember(const QJsonObject& object)
{
    const QString text = stringMember(object, QLatin1StringView("artwork"));
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    // Only an absolute address can be downloaded.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

} // namespace

QByteArray encodeCommand(const QString& command, const std::optional<CommandArgument>& argument)
{
    // Written by hand so that "command" comes first, as a person reading the stream expects;
    // QJsonObject would sort the keys.
    QByteArray line = "{\"command\":" + jsonText(command);
    if (argument) {
        const QJsonValue value = std::visit([](const auto& v) { return QJsonValue(v); }, argument->value);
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
    const QJsonValue type = object.value(QLatin1StringView("type"));
    if (!type.isString())
        return std::monostate{};
    const QString typeName = type.toString();

    if (typeName == QLatin1StringView("nowPlaying")) {
        NowPlaying record;
        record.title = stringMember(object, QLatin1StringView("title"));
        record.artist = stringMember(object, QLatin1StringView("artist"));
        record.album = stringMember(object, QLatin1StringView("album"));
        record.artworkURL = artworkMember(object);
        // Only a JSON boolean counts; 1 or "true" read as false.
        const QJsonValue playing = object.value(QLatin1StringView("playing"));
        record.isPlaying = playing.isBool() && playing.toBool();
        record.source = stringMember(object, QLatin1StringView("source"));
        return record;
    }
    if (typeName == QLatin1StringView("log"))
        return LogText{stringMember(object, QLatin1StringView("message"))};
    return std::monostate{};
}

} // namespace tarvel
