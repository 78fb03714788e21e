#include "PropertyList.h"

#include "platform/FileIO.h"

#include <QFile>
#include <QVariantList>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <plist/plist.h>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tarvel {

namespace {

// libplist parses, converts and frees recursively, so a hostile list nested deeply enough
// overflows the stack. Each format is scanned for its nesting before libplist sees it.

const QString tooDeep =
    QStringLiteral("nested more than %1 levels deep").arg(maxPropertyListNesting);
const QString tooMany =
    QStringLiteral("more than %1 entries once expanded").arg(maxPropertyListObjects);

/// Why the XML text may not be parsed, or nothing. Counts every element, as the parser
/// recurses into every one: the `plist` element and the leaf inside the deepest container
/// come on top of the containers. Constructs left open are refused: the parser would not
/// accept them, and the scan could not tell what they hide.
std::optional<QString> xmlRefusal(std::string_view s)
{
    constexpr int limit = maxPropertyListNesting + 2;
    const QString unterminated = QStringLiteral("not a property list: unterminated markup");
    const auto skipPast = [&](size_t from, std::string_view end) -> size_t {
        const size_t at = s.find(end, from);
        return at == std::string_view::npos ? at : at + end.size();
    };
    // libplist aborts on a string or key with a NUL character in it (its own assertion), and
    // XML allows none, raw or as a reference.
    const QString nul = QStringLiteral("not a property list: a NUL character");
    if (s.find('\0') != std::string_view::npos)
        return nul;
    for (size_t at = s.find("&#"); at != std::string_view::npos; at = s.find("&#", at + 2)) {
        size_t k = at + 2;
        const bool hex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
        k += hex ? 1 : 0;
        bool zero = true, digits = false;
        for (; k < s.size() && (hex ? std::isxdigit(uchar(s[k])) : std::isdigit(uchar(s[k])));
             ++k) {
            digits = true;
            zero = zero && s[k] == '0';
        }
        if (digits && zero && k < s.size() && s[k] == ';')
            return nul;
    }
    int depth = 0;
    int elements = 0;
    for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i)) {
        const std::string_view rest = s.substr(i);
        size_t next = std::string_view::npos;
        if (rest.starts_with("<!--"))
            next = skipPast(i + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            next = skipPast(i + 9, "]]>");
        else if (rest.starts_with("<?"))
            next = skipPast(i + 2, "?>");
        else if (rest.starts_with("</") || rest.starts_with("<!")) {
            next = skipPast(i + 2, ">");
            if (rest[1] == '/')
                --depth;
        } else {
            // A start tag; a '>' inside a quoted attribute value does not end it.
            char quote = 0;
            size_t j = i + 1;
            for (; j < s.size(); ++j) {
                const char c = s[j];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j < s.size()) {
                next = j + 1;
                if (s[j - 1] != '/' && ++depth > limit)
                    return tooDeep;
                // The plist element and the top dictionary come on top of the entries.
                if (++elements > maxPropertyListObjects + 2)
                    return tooMany;
            }
        }
        if (next == std::string_view::npos)
            return unterminated;
        i = next;
    }
    return std::nullopt;
}

quint64 bigEndian(const uchar* p, int width)
{
    quint64 value = 0;
    for (int k = 0; k < width; ++k)
        value = value << 8 | p[k];
    return value;
}

/// Why the binary list may not be parsed, or nothing. Objects refer to each other by
/// number, so nesting is the longest chain of references from the top object, and a
/// shared object counts once per reference, as the parser copies it for each. A
/// structure that makes no sense is left to the parser, which refuses it.
std::optional<QString> binaryRefusal(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    const quint64 size = quint64(bytes.size());
    if (size < 8 + 32)
        return std::nullopt;
    const uchar* trailer = data + size - 32;
    const int offsetWidth = trailer[6];
    const int refWidth = trailer[7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 tableAt = bigEndian(trailer + 24, 8);
    if (offsetWidth < 1 || offsetWidth > 8 || refWidth < 1 || refWidth > 8 || top >= count ||
        tableAt >= size || count > (size - tableAt) / quint64(offsetWidth))
        return std::nullopt;

    // The length of the object at `at` and where its contents start, or none.
    const auto lengthAt = [&](quint64 at) -> std::optional<std::pair<quint64, quint64>> {
        quint64 n = data[at] & 0xF;
        quint64 first = at + 1;
        if (n == 0xF) {
            if (first >= size || (data[first] >> 4) != 0x1)
                return std::nullopt;
            const int width = 1 << (data[first] & 0xF);
            if (width > 8 || first + 1 + quint64(width) > size)
                return std::nullopt;
            n = bigEndian(data + first + 1, width);
            first += 1 + quint64(width);
        }
        return std::pair{n, first};
    };
    // libplist aborts on a string or key with a NUL character in it (its own assertion).
    for (quint64 index = 0; index < count; ++index) {
        const quint64 at = bigEndian(data + tableAt + index * quint64(offsetWidth), offsetWidth);
        if (at >= size)
            continue;
        const int type = data[at] >> 4;
        if (type != 0x5 && type != 0x6)
            continue;
        const auto length = lengthAt(at);
        if (!length)
            continue;
        const quint64 unit = type == 0x6 ? 2 : 1;
        const auto [n, first] = *length;
        if (n > size || first + n * unit > size)
            continue;
        for (quint64 k = 0; k < n; ++k) {
            if (data[first + k * unit] == 0 && (unit == 1 || data[first + k * unit + 1] == 0))
                return QStringLiteral("not a property list: a NUL character");
        }
    }

    // Whether object `index` is a container, with the references it holds in `out`.
    const auto references = [&](quint64 index, std::vector<quint64>& out) {
        out.clear();
        const quint64 at = bigEndian(data + tableAt + index * quint64(offsetWidth), offsetWidth);
        if (at >= size)
            return false;
        const int type = data[at] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return false;
        const auto length = lengthAt(at);
        if (!length)
            return true;
        const auto [n, first] = *length;
        const quint64 refs = type == 0xD ? 2 * n : n;
        if (n > size || first + refs * quint64(refWidth) > size)
            return true;
        for (quint64 k = 0; k < refs; ++k) {
            // One out of range is the parser's to refuse; the other branches are still scanned.
            const quint64 ref = bigEndian(data + first + k * quint64(refWidth), refWidth);
            if (ref < count)
                out.push_back(ref);
        }
        return true;
    };

    // Depth-first from the top object, without recursion. `depth` is the nesting below an
    // object, `nodes` how many objects it stands for once copies are made.
    constexpr quint64 maxNodes = quint64(maxPropertyListObjects);
    enum : uchar { unseen, open, done };
    std::vector<uchar> state(size_t(count), unseen);
    std::vector<int> depth(size_t(count), 0);
    std::vector<quint64> nodes(size_t(count), 1);
    struct Frame
    {
        quint64 index;
        bool container = false;
        std::vector<quint64> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto enter = [&](quint64 index) {
        Frame frame{index, false, {}, 0};
        frame.container = references(index, frame.children);
        state[size_t(index)] = open;
        stack.push_back(std::move(frame));
    };
    enter(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.children.size()) {
            const quint64 index = frame.index;
            int deepest = 0;
            quint64 total = 1;
            for (const quint64 child : frame.children) {
                deepest = std::max(deepest, depth[size_t(child)]);
                total = std::min(maxNodes + 1, total + nodes[size_t(child)]);
            }
            depth[size_t(index)] = deepest + (frame.container ? 1 : 0);
            nodes[size_t(index)] = total;
            state[size_t(index)] = done;
            stack.pop_back();
            if (depth[size_t(index)] > maxPropertyListNesting)
                return tooDeep;
            if (total > maxNodes)
                return tooMany;
            continue;
        }
        const quint64 child = frame.children[frame.next++];
        if (state[size_t(child)] == open)
            return QStringLiteral("not a property list: an object contains itself");
        if (state[size_t(child)] == done)
            continue;
        enter(child);
        // The chain being walked is itself nesting enough to refuse.
        if (stack.size() > size_t(maxPropertyListNesting) + 1)
            return tooDeep;
    }
    return std::nullopt;
}

QVariant toVariant(plist_t node, int depth)
{
    // The scan above keeps real input well within this; it guards the recursion here alone.
    if (node == nullptr || depth > maxPropertyListNesting)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return QVariant::fromValue<qulonglong>(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i), depth + 1));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (key == nullptr)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value, depth + 1));
            std::free(key);
        }
        std::free(it);
        return map;
    }
    default:
        // Dates and UIDs: the key is there, with a value of no type that anything here reads.
        return {};
    }
}

} // namespace

std::optional<QVariantMap> parsePropertyListDictionary(QByteArrayView bytes, QString* whyNot)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const auto refuse = [&](const QString& reason) -> std::optional<QVariantMap> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    if (bytes.size() > maxPropertyListSize)
        return refuse(QStringLiteral("larger than %1 KiB").arg(maxPropertyListSize >> 10));
    // Only the two formats of real Info.plists; newer libplist would also take JSON and
    // OpenStep text, which the scans do not cover.
    const bool binary = bytes.startsWith("bplist00");
    const std::optional<QString> refusal =
        binary ? binaryRefusal(bytes)
               : xmlRefusal(std::string_view(bytes.data(), size_t(bytes.size())));
    if (refusal)
        return refuse(*refusal);
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    if (root == nullptr)
        return std::nullopt;
    std::optional<QVariantMap> result;
    if (plist_get_node_type(root) == PLIST_DICT)
        result = toVariant(root, 0).toMap();
    plist_free(root);
    return result;
}

PropertyListCache::PropertyListCache(VersionOf versionOf, Now now)
    : m_versionOf(std::move(versionOf)), m_now(std::move(now))
{
}

PropertyListCache& PropertyListCache::shared()
{
    // The lists read so far: the installs' are asked for by every refresh, several times over.
    static PropertyListCache cache;
    return cache;
}

void PropertyListCache::setNow(Now now)
{
    const std::lock_guard lock(m_lock);
    m_now = std::move(now);
}

std::optional<PropertyListCache::FileVersion> PropertyListCache::statVersion(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileVersion{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                       qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

qint64 PropertyListCache::wallClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::optional<QVariantMap> PropertyListCache::read(const QString& path, QString* whyNot)
{
    constexpr qsizetype maxAnswers = 64;
    qint64 readAt = 0;
    {
        const std::lock_guard lock(m_lock);
        readAt = m_now();
    }
    const std::optional<FileVersion> before = m_versionOf(path);
    if (before) {
        const std::lock_guard lock(m_lock);
        const auto it = m_answers.constFind(path);
        if (it != m_answers.constEnd() && it->version == *before) {
            if (whyNot)
                *whyNot = it->whyNot;
            return it->dictionary;
        }
    }
    QByteArray bytes;
    FileIdentity identity;
    if (auto error = readWholeFile(path, bytes, maxPropertyListSize, &identity)) {
        if (whyNot && error->code != ENOENT)
            *whyNot = error->description;
        return std::nullopt;
    }
    QString reason;
    auto result = parsePropertyListDictionary(bytes, &reason);
    if (!reason.isEmpty())
        reason = QStringLiteral("Cannot read %1: %2").arg(path.section(u'/', -1), reason);
    if (whyNot)
        *whyNot = reason;
    // Kept only when what was read is surely the version looked at before, and a change
    // after the read would surely show in the times.
    const bool settled =
        before && std::max(before->modified, before->changed) <= readAt - timeResolution;
    if (settled && before == m_versionOf(path) && quint64(identity.device) == before->device &&
        quint64(identity.inode) == before->inode && qint64(identity.size) == before->size) {
        const std::lock_guard lock(m_lock);
        if (m_answers.size() >= maxAnswers && !m_answers.contains(path))
            m_answers.clear();
        m_answers.insert(path, {*before, result, reason});
    }
    return result;
}

std::optional<QVariantMap> readPropertyListDictionary(const QString& path, QString* whyNot)
{
    return PropertyListCache::shared().read(path, whyNot);
}

} // namespace tarvel
