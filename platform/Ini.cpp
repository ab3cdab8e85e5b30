/*
 * Reads and edits ini files as a list of lines, so comments, blank lines and unknown text outside
 * the edited part survive a write. Each read or write loads the file into a Document and scans it
 * for the section and key; a write then changes the lines and saves the whole text. Nothing is
 * cached between calls. The writing methods hold one process-wide mutex from load to save, so that
 * two threads cannot undo each other's change.
 */
#include "Ini.h"
#include "SafeWrite.h"

#include <QFile>
#include <QStringDecoder>

#include <climits>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
namespace {

// Serialises read-modify-write cycles of this process; other processes only read.
std::mutex g_writeMutex;

// Only text is written back; name and value are parsed copies for searching. To change an entry,
// replace the whole Line through parseLine so the three stay in step.
struct Line {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    QString text;  // the line as it stands in the file
    QString name;  // trimmed section or key name
    QString value; // trimmed value of a key line
};

struct Document {
    std::vector<Line> lines;
    bool crlf = false;
    bool endsWithNewline = true;
};

bool sameName(QStringView a, QStringView b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Sorts a line by its first non-blank character, then by the first "=". "a = b=c" gives key "a"
// with value "b=c". A "[" without "]", or a line starting with "=", stays Other and is kept as
// plain text.
Line parseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#'))
        return line;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Line::Kind::Section;
            line.name = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq > 0) {
        line.kind = Line::Kind::Key;
        line.name = t.left(eq).trimmed();
        line.value = t.mid(eq + 1).trimmed();
    }
    return line;
}

// A file that cannot be opened gives an empty document, so reads return their defaults and a write
// can create the file.
Document load(const QString& path)
{
    Document doc;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return doc;
    const QString text = IniFile::decode(f.readAll());
    if (text.isEmpty())
        return doc;
    // One CRLF anywhere makes save use CRLF for every line, so mixed line ends become uniform on
    // the next write.
    doc.crlf = text.contains(u"\r\n");
    doc.endsWithNewline = text.endsWith(u'\n');
    const QStringList raw = text.split(u'\n');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString s = raw[i];
        if (s.endsWith(u'\r'))
            s.chop(1);
        // "a=1\n" splits into "a=1" and an empty string. Keeping the empty one would add a blank
        // line with each save.
        if (i == raw.size() - 1 && s.isEmpty())
            break; // the final line end
        doc.lines.push_back(parseLine(s));
    }
    return doc;
}

// Index range [first, end) of the key lines of the first section named `section`.
struct SectionRange {
    // Index of the section line itself, so its entries start at header + 1; end is the next
    // section's index or the line count. For the lines "[a]", "x=1", "[b]" section "a" has header
    // 0 and end 2. Inserting or erasing lines makes a range stale.
    size_t header;
    size_t end;
};

// Only the first section of a name is found; a later one with the same name is ignored by key
// reads and writes alike.
std::optional<SectionRange> findSection(const Document& doc, QStringView section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind == Line::Kind::Section && sameName(doc.lines[i].name, section)) {
            size_t end = i + 1;
            while (end < doc.lines.size() && doc.lines[end].kind != Line::Kind::Section)
                ++end;
            return SectionRange{i, end};
        }
    }
    return std::nullopt;
}

// The section, appended (after a blank line) when the file has none of that name.
SectionRange findOrAddSection(Document& doc, const QString& section)
{
    if (const auto range = findSection(doc, section))
        return *range;
    if (!doc.lines.empty() && !doc.lines.back().text.trimmed().isEmpty())
        doc.lines.push_back(parseLine(QString()));
    doc.lines.push_back(parseLine(u'[' + section + u']'));
    // The new section has no entries yet. With three lines before it and the last not blank, the
    // blank goes to index 3, the header to 4, and end is 5.
    return SectionRange{doc.lines.size() - 1, doc.lines.size()};
}

// With duplicate keys the first one wins, for reading, overwriting and removing.
std::optional<size_t> findKey(const Document& doc, const SectionRange& range, QStringView key)
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (doc.lines[i].kind == Line::Kind::Key && sameName(doc.lines[i].name, key))
            return i;
    }
    return std::nullopt;
}

// The result points into doc and is valid only while doc lives and its lines are not changed.
const Line* lookup(const Document& doc, QStringView section, QStringView key)
{
    const auto range = findSection(doc, section);
    if (!range)
        return nullptr;
    const auto index = findKey(doc, *range, key);
    return index ? &doc.lines[*index] : nullptr;
}

// Every line gets a line end, so a file without a final one gains it. No byte-order mark is
// written.
bool save(const QString& path, const Document& doc)
{
    const QString eol = doc.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line& line : doc.lines) {
        text += line.text;
        text += eol;
    }
    return writeWholeFile(path, text.toUtf8(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Each character is replaced on its own, so "a\r\nb" becomes "a" and "b" with two blanks between.
QString singleLine(QString value)
{
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value.trimmed();
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

// The mark is cut off before decoding, so the first line begins with its own text.
QString IniFile::decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

// Reads "12px" as 12, "-5" as -5 and "x" as 0; a sign alone also gives 0.
int IniFile::parseInt(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The cap stays one above INT_MAX so that "-2147483648" can still reach INT_MIN; a
        // positive value is brought down to INT_MAX below. It also keeps the next multiplication
        // by ten far within long long.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // clamp, keep scanning
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The default applies only when the key is missing: "key=" reads as 0.
int IniFile::readInt(QStringView section, QStringView key, int defaultValue) const
{
    const Document doc = load(m_path);
    const Line* line = lookup(doc, section, key);
    return line ? parseInt(line->value) : defaultValue;
}

// "key=" gives an empty string, not the default.
QString IniFile::readString(QStringView section, QStringView key, const QString& defaultValue) const
{
    const Document doc = load(m_path);
    const Line* line = lookup(doc, section, key);
    return line ? line->value : defaultValue;
}

bool IniFile::hasKey(QStringView section, QStringView key) const
{
    const Document doc = load(m_path);
    return lookup(doc, section, key) != nullptr;
}

// Lists duplicate keys as often as they occur, although lookups see only the first.
QStringList IniFile::keys(QStringView section) const
{
    const Document doc = load(m_path);
    QStringList out;
    if (const auto range = findSection(doc, section)) {
        for (size_t i = range->header + 1; i < range->end; ++i) {
            if (doc.lines[i].kind == Line::Kind::Key)
                out << doc.lines[i].name;
        }
    }
    return out;
}

QList<std::pair<QString, QString>> IniFile::entries(QStringView section) const
{
    const Document doc = load(m_path);
    QList<std::pair<QString, QString>> out;
    if (const auto range = findSection(doc, section)) {
        for (size_t i = range->header + 1; i < range->end; ++i) {
            if (doc.lines[i].kind == Line::Kind::Key)
                out.append({doc.lines[i].name, doc.lines[i].value});
        }
    }
    return out;
}

// Names in file order, repeated when a section occurs twice.
QStringList IniFile::sections() const
{
    const Document doc = load(m_path);
    QStringList out;
    for (const Line& line : doc.lines) {
        if (line.kind == Line::Kind::Section)
            out << line.name;
    }
    return out;
}

bool IniFile::writeString(QStringView section, QStringView key, const QString& value)
{
    const QString k = singleLine(key.toString());
    const QString s = singleLine(section.toString());
    // These characters would move the point where parseLine cuts the name: a key "a=b" would be
    // read back as "a".
    if (k.isEmpty() || k.contains(u'=') || s.isEmpty() || s.contains(u']'))
        return false;
    const QString v = singleLine(value);

    std::lock_guard lock(g_writeMutex);
    Document doc = load(m_path);
    const SectionRange range = findOrAddSection(doc, s);
    if (const auto index = findKey(doc, range, k)) {
        // Keeps the key's spelling from the file but not the blanks around "=": writing 2 to
        // "PORT" turns "Port = 1" into "Port=2".
        Line& line = doc.lines[*index];
        line = parseLine(line.name + u'=' + v);
    } else {
        // After the section's last non-blank line, so a blank separator stays below it.
        size_t at = range.end;
        // With the header at 0, "a=1" at 1, a blank at 2 and the next section at 3, at moves from
        // 3 to 2. It never goes above header + 1, so the key stays inside its section.
        while (at > range.header + 1 && doc.lines[at - 1].text.trimmed().isEmpty())
            --at;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at),
                         parseLine(k + u'=' + v));
    }
    return save(m_path, doc);
}

// Rejects what parseLine would trim, split or take for a section or comment.
bool IniFile::isStorableKey(QStringView key)
{
    return !key.isEmpty() && key.trimmed().size() == key.size() && !key.contains(u'=') &&
           !key.contains(u'\n') && !key.contains(u'\r') && !key.startsWith(u'[') &&
           !key.startsWith(u';') && !key.startsWith(u'#');
}

bool IniFile::replaceSection(QStringView section, const QList<std::pair<QString, QString>>& entries)
{
    const QString s = singleLine(section.toString());
    if (s.isEmpty() || s.contains(u']'))
        return false;
    // All keys are checked before the file is loaded, so one bad key rejects the whole set.
    for (const auto& [key, value] : entries) {
        if (!isStorableKey(key))
            return false;
    }

    std::lock_guard lock(g_writeMutex);
    Document doc = load(m_path);
    const SectionRange range = findOrAddSection(doc, s);
    std::vector<Line> body;
    body.reserve(size_t(entries.size()) + 1);
    for (const auto& [key, value] : entries)
        body.push_back(parseLine(key + u'=' + singleLine(value)));
    if (range.end < doc.lines.size())
        body.push_back(parseLine(QString())); // the blank line before the next section
    const auto first = doc.lines.begin() + static_cast<std::ptrdiff_t>(range.header + 1);
    const auto last = doc.lines.begin() + static_cast<std::ptrdiff_t>(range.end);
    doc.lines.insert(doc.lines.erase(first, last), std::make_move_iterator(body.begin()),
                     std::make_move_iterator(body.end()));
    return save(m_path, doc);
}

bool IniFile::writeInt(QStringView section, QStringView key, int value)
{
    return writeString(section, key, QString::number(value));
}

// A missing section or key counts as success, and the file is then not written.
bool IniFile::removeKey(QStringView section, QStringView key)
{
    std::lock_guard lock(g_writeMutex);
    Document doc = load(m_path);
    const auto range = findSection(doc, section);
    if (!range)
        return true;
    const auto index = findKey(doc, *range, key);
    if (!index)
        return true;
    // Only this line goes; a later duplicate of the key in the section becomes the one that reads
    // find.
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return save(m_path, doc);
}

} // namespace platform
