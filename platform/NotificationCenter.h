#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace tarvel {

namespace notifications {
inline const QString patcherDidChange = QStringLiteral("Tarvel.patcherDidChange");
inline const QString nowPlayingDidChange = QStringLiteral("Tarvel.nowPlayingDidChange");
inline const QString connectionsDidChange = QStringLiteral("Tarvel.connectionsDidChange");
} // namespace notifications

/// Process-wide notifications, posted synchronously on the main thread with the poster as
/// object and no payload.
class NotificationCenter {
public:
    using Handler = std::function<void()>;
    using Token = unsigned long long;

    static NotificationCenter& defaultCenter();

    /// `object` may be null to observe every poster of `name`.
    Token addObserver(const QString& name, const void* object, Handler handler);
    void removeObserver(Token token);
    void post(const QString& name, const void* object);

private:
    struct Observer {
        Token token;
        QString name;
        const void* object;
        Handler handler;
    };
    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};

} // namespace tarvel
