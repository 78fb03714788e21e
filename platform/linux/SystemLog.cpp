#include "platform/Log.h"

#include <cstdio>
#include <syslog.h>

namespace tarvel {

namespace {

class SyslogSink final : public LogSink {
public:
    SyslogSink() { ::openlog("tarvel", LOG_PID, LOG_USER); }
    void write(const QString& line) override
    {
        const QByteArray utf8 = line.toUtf8();
        // Relayed loader text is data: it is never passed as the format.
        ::syslog(LOG_NOTICE, "%s", utf8.constData());
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
    }
};

} // namespace

LogSink& systemLogSink()
{
    static SyslogSink sink;
    return sink;
}

} // namespace tarvel
