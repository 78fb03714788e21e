#include "NotificationCenter.h"

#include <algorithm>

namespace tarvel {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* object,
                                                          Handler handler)
{
    const Token token = m_nextToken++;
    m_observers.push_back({token, name, object, std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const void* object)
{
    // A handler may add or remove observers, so walk a snapshot of the tokens and look each
    // one up again before calling it.
    std::vector<Token> tokens;
    for (const Observer& o : m_observers) {
        if (o.name == name && (o.object == nullptr || o.object == object))
            tokens.push_back(o.token);
    }
    for (Token token : tokens) {
        auto it = std::find_if(m_observers.begin(), m_observers.end(),
                               [token](const Observer& o) { return o.token == token; });
        if (it == m_observers.end())
            continue;
        Handler handler = it->handler;
        handler();
    }
}

} // namespace tarvel
