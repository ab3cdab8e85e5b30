/*
 * Draws winners from a folder of pictures and shows them rolling, then as a grid. LoadLotteryPool
 * fills m_pool, and the candidates and presets are indices into it, so the pool's order must not
 * change under them. StartDraw begins a roll, LotteryTimerProc advances it tick by tick, and
 * StopDraw picks, copies and records the winners before it composes the grid. IsWinner, which
 * looks up file names in m_winnerNames, is the test that keeps a picture from winning twice.
 * UndoDraw takes back the tail of m_winners that belongs to m_lastDraw.
 */
#include "LotteryDraw.h"

#include "CWave.h"
#include "Language.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "PresetWinners.h"
#include "Seams.h"
#include "Settings.h"
#include "Storage.h"
#include "StorageTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace lottery {

bool IsPoolPictureName(const QString& name)
{
    // The test is for the text anywhere in the name, so "a.jpg.bak" counts while "a.Jpg" does not.
    return name.contains(QLatin1String(".jpg")) || name.contains(QLatin1String(".JPG"));
}

QString FileNamePart(const QString& path)
{
    // A separator that is absent gives -1, so the larger value is the last separator of either
    // kind: "a/b\c.jpg" gives "c.jpg".
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

int ParseCount(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        negative = text.at(i++) == u'-';
    long long value = 0;
    while (i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9') {
        // Capping at every digit keeps value * 10 from overflowing however long the text is;
        // "-99999999999" ends as -2147483647.
        value = std::min<long long>(value * 10 + (text.at(i).unicode() - u'0'), INT_MAX);
        ++i;
    }
    return int(negative ? -value : value);
}

QRect FitRect(QSize picture, const QRect& box)
{
    if (picture.width() <= 0 || picture.height() <= 0 || box.isEmpty())
        return QRect();
    const float a = float(picture.width()) / float(picture.height());
    const int W = box.width();
    const int H = box.height();
    // The box is narrower in proportion than the picture, so the width decides: 2000x1000 in a
    // 1000x1000 box has a = 2 and becomes 1000x500 at y offset 250. An extremely flat picture can
    // round to height 0, an empty rectangle.
    if (float(W) / float(H) < a) {
        const int h = int(float(W) / a);
        return QRect(box.x(), box.y() + (H - h) / 2, W, h);
    }
    const int w = int(a * float(H));
    return QRect(box.x() + (W - w) / 2, box.y(), w, H);
}

std::vector<QRect> GridCells(int drawn, QSize area)
{
    std::vector<QRect> cells;
    if (drawn <= 0 || area.isEmpty())
        return cells;
    // The grid has c columns and cells 1/c of the area each way, so cells keep the area's
    // proportions. Five winners in 900x600 give c = 3, one full row and a rest of 2: cells of
    // 300x200, with the third row left bare. For nine, rest is 0 and the loop's extra row adds
    // nothing.
    const int c = int(std::ceil(std::sqrt(double(drawn))));
    const int rows = drawn / c;
    const int rest = drawn % c;
    const int cellW = int(double(area.width()) / c);
    const int cellH = int(double(area.height()) / c);
    for (int r = 0; r <= rows; ++r) {
        const int inRow = r < rows ? c : rest;
        for (int k = 0; k < inRow; ++k)
            cells.emplace_back(k * cellW, r * cellH, cellW, cellH);
    }
    return cells;
}

QRectF MaskRect(const QRect& cell, const MaskZone& mask)
{
    // A zone dragged past the picture area would reach into the next cell.
    const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    double left = unit(mask.left), right = unit(mask.right);
    double top = unit(mask.top), bottom = unit(mask.bottom);
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (right - left <= 0 || bottom - top <= 0)
        return QRectF();
    // For a 300x200 cell at (300, 0), left 0.5, right 1, top 0.75 and bottom 1 give x 450, y 150,
    // width 150 and height 50.
    return QRectF(cell.x() + left * cell.width(), cell.y() + top * cell.height(),
                  (right - left) * cell.width(), (bottom - top) * cell.height());
}

} // namespace lottery

namespace {

using namespace lottery;

// Reads a picture scaled to `size` while decoding (JPEG decodes at a reduced scale); null when
// the file cannot be read. `fast` trades some smoothness for about half the time.
QImage DecodeScaled(platform::picture::Reader& reader, QSize size, bool fast)
{
    if (size.isEmpty())
        return QImage();
    reader.setScaledSize(size);
    // Below 50 the JPEG reader uses its fast transform and scaling.
    if (fast)
        reader.setQuality(49);
    QImage picture = reader.read();
    // The callers place the picture by its corner without scaling, so one that came back in
    // another size is brought to exactly `size` here.
    if (!picture.isNull() && picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio,
                                 fast ? Qt::FastTransformation : Qt::SmoothTransformation);
    return picture;
}

// The picture of `path` decoded for `box`: stretched over it, or fitted at its proportions.
QImage DecodeForBox(const QString& path, const QRect& box, bool fit, bool fast, QRect& placed)
{
    platform::picture::Reader reader(path);
    if (!reader.admit()) {
        placed = QRect();
        return QImage();
    }
    // Only fitting needs the picture's own size. The caller gets the rectangle through `placed`,
    // and an empty one means nothing is decoded.
    placed = fit ? FitRect(reader.size(), box) : box;
    return placed.isEmpty() ? QImage() : DecodeScaled(reader, placed.size(), fast);
}

// A copy the lottery made: the pool's picture names, and any ".jpg" however it is spelled.
bool IsPrizeCopyName(const QString& name)
{
    return IsPoolPictureName(name) || name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
}

// Copies under a temporary name that no listing counts, then renames over the destination.
// (The standard library's copy is many times faster here than QFile::copy.)
bool CopyReplacing(const QString& source, const QString& destination)
{
    namespace fs = std::filesystem;
    const fs::path from(QFile::encodeName(source).toStdString());
    const fs::path to(QFile::encodeName(destination).toStdString());
    // The temporary file lies in the destination's folder so that the rename stays within one file
    // system. Its name is fixed, so two copies into the same folder must not run at once; StopDraw
    // makes them one after another.
    const fs::path temporary = to.parent_path() / ".copying";
    std::error_code error;
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(temporary, to, error);
    if (error) {
        // The clean-up has its own error code, as it would otherwise overwrite the failure that is
        // returned.
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !error;
}

} // namespace

LotteryDraw::LotteryDraw(QString storageRoot, platform::Random15& random)
    : m_storageRoot(std::move(storageRoot)), m_random(random), m_levelNames(PrizeLevelNames())
{
    m_rollRandom.seed(platform::drawSeed());
}

void LotteryDraw::LoadLotteryPool(const QString& folder)
{
    m_poolFolder = folder;
    // GetAudioPath compares folders with the pool folder plus "/", which a trailing slash would
    // defeat. A lone "/" is kept.
    while (m_poolFolder.size() > 1 && m_poolFolder.endsWith(u'/'))
        m_poolFolder.chop(1);
    ScanPoolFolder(m_poolFolder);
    m_candidates.resize(size_t(m_pool.size()));
    for (int i = 0; i < int(m_candidates.size()); ++i)
        m_candidates[size_t(i)] = i;
    // Presets come after the candidates are filled, because AssignPresetWinners looks its picture
    // up in the pool and takes it out of m_candidates.
    LoadPresetWinners();
    if (m_pool.isEmpty()) {
        platform::MsgBox box;
        box.owner = m_owner;
        box.text = GetLanStr(14);
        box.caption = GetLanStr(21);
        box.buttons = platform::MsgButtons::Ok;
        platform::messageBox(box);
    }
}

void LotteryDraw::ScanPoolFolder(const QString& folder)
{
    QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorting here makes the pool order, and with it what each index means, independent of the
    // order the file system lists entries in.
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isDir()) {
            if (!name.startsWith(u'.'))
                ScanPoolFolder(folder + u'/' + name);
        } else if (IsPoolPictureName(name)) {
            m_pool << folder + u'/' + name;
        }
    }
}

void LotteryDraw::LoadPresetWinners()
{
    const PresetWinnerFile file(settings::kCheatFile);
    if (!file.exists())
        return;
    for (const PresetWinner& preset : file.load(m_levelNames))
        AssignPresetWinners(preset.photoFileName, preset.level);
}

void LotteryDraw::AssignPresetWinners(const QString& key, int level)
{
    if (level < 1 || level > kLevels || key.isEmpty())
        return;
    // An exact file name first: "1-5-30.jpg" must not take "11-5-30.jpg".
    int found = int(std::find_if(m_pool.cbegin(), m_pool.cend(),
                                 [&](const QString& p) { return FileNamePart(p) == key; }) -
                    m_pool.cbegin());
    if (found == m_pool.size()) {
        // The fallback searches the whole path, so a key may also match a folder name; the first
        // hit in pool order is taken.
        found = int(std::find_if(m_pool.cbegin(), m_pool.cend(),
                                 [&](const QString& p) { return p.contains(key); }) -
                    m_pool.cbegin());
    }
    if (found == m_pool.size())
        return;
    // A picture preset for a second level is no longer among the candidates, yet still joins that
    // level's list. IsWinner keeps it from winning in both.
    const auto at = std::find(m_candidates.begin(), m_candidates.end(), found);
    if (at != m_candidates.end())
        m_candidates.erase(at);
    m_presets[size_t(level - 1)].push_back(found);
}

bool LotteryDraw::IsWinner(int poolIndex) const
{
    if (poolIndex < 0 || poolIndex >= m_pool.size())
        return false;
    // Only the file name counts, so pictures of the same name in two subfolders are one winner.
    return m_winnerNames.contains(FileNamePart(m_pool.at(poolIndex)));
}

bool LotteryDraw::AnyFree() const
{
    // This looks at the whole pool, presets included, while PickRollingIndex sees candidates only.
    // A draw can therefore start with just presets left: the first tick then stops the ticking,
    // and StopDraw can still award them.
    for (int i = 0; i < m_pool.size(); ++i) {
        if (!IsWinner(i))
            return true;
    }
    return false;
}

void LotteryDraw::AddWinner(const QString& entry)
{
    // Entries are full paths when they come from a draw and bare names when they come from
    // LoadLevelWinners; the file name is the key both share. The list and the hash must change
    // together.
    m_winners << entry;
    ++m_winnerNames[FileNamePart(entry)];
}

void LotteryDraw::RemoveLastWinner()
{
    if (m_winners.isEmpty())
        return;
    const QString name = FileNamePart(m_winners.takeLast());
    // IsWinner asks whether the key exists, not what its count is, so a name whose count reaches 0
    // has to leave the hash.
    if (--m_winnerNames[name] <= 0)
        m_winnerNames.remove(name);
}

QString LotteryDraw::MakePrizeFolder(int level) const
{
    if (level == -1)
        level = 0;
    if (level < 0 || level >= kLevels || m_storageRoot.isEmpty())
        return QString();
    // The date is read anew on each call, so a station running past midnight moves on to the new
    // day's folder.
    const QString folder = storage::lotteryFolder(
        m_storageRoot, platform::seams().clock->now().date(), m_levelNames.at(level));
    if (QString reason; !platform::makePath(folder, &reason))
        qWarning("lottery: the folder %s cannot be made: %s", qUtf8Printable(folder),
                 qUtf8Printable(reason));
    return folder;
}

void LotteryDraw::LoadLevelWinners(int level, bool addNames)
{
    // MakePrizeFolder would turn -1 into level 0, so "no level" has to leave before it is called.
    if (level == -1)
        return;
    m_drawnCount = 0;
    const QString folder = MakePrizeFolder(level);
    if (folder.isEmpty())
        return;
    for (const QString& name : platform::listFolder(folder, platform::ListWhat::Files)) {
        if (!IsPrizeCopyName(name))
            continue;
        ++m_drawnCount;
        if (addNames && !m_winnerNames.contains(name))
            AddWinner(name);
    }
}

void LotteryDraw::SetLevel(int level)
{
    m_level = level;
    // With the last draw forgotten, UndoDraw after a level change takes nothing back. The winners
    // themselves stay, and the call below only counts the files of the new level.
    m_lastDraw.clear();
    m_composite = QImage();
    LoadLevelWinners(level, false);
}

bool LotteryDraw::StartDraw()
{
    if (m_pool.isEmpty() || m_rolling)
        return false;
    if (!AnyFree()) {
        platform::MsgBox box;
        box.owner = m_owner;
        box.text = GetLanStr(22);
        box.caption = QStringLiteral("tips");
        box.icon = platform::MsgIcon::Information;
        box.buttons = platform::MsgButtons::Ok;
        platform::messageBox(box);
        return false;
    }
    CWave::Play(kBeginSound);
    m_rollingPicture = QImage();
    // The two flags part when candidates run out: ticking ends, but rolling lasts until StopDraw
    // or CancelDraw.
    m_rolling = true;
    m_ticking = true;
    return true;
}

void LotteryDraw::LotteryTimerProc()
{
    if (!m_rolling || !m_ticking)
        return;
    // The picture chosen at the last tick has been decoding since; it still has to be free and
    // made for the present picture area.
    const QRect box(QPoint(0, 0), m_pictureSize);
    // Moving the prefetch out leaves m_next free for the following picture. If it turns out
    // unusable, destroying its future on return waits for the decode, as futures of std::async do.
    Prefetch ready = std::exchange(m_next, Prefetch());
    const bool usable =
        ready.index >= 0 && !IsWinner(ready.index) && ready.box == box && ready.fit == m_fit;
    const int i = usable ? ready.index : PickRollingIndex();
    if (i == -1) {
        m_ticking = false;
        return;
    }
    m_current = i;
    if (usable) {
        // get() blocks when the decode has not finished within the tick.
        std::tie(m_rollingPicture, m_rollingRect) = ready.job.get();
    } else {
        m_rollingPicture = DecodeForBox(m_pool.at(i), box, m_fit, true, m_rollingRect);
    }

    const int next = PickRollingIndex();
    if (next != -1) {
        m_next.index = next;
        m_next.box = box;
        m_next.fit = m_fit;
        // The job captures copies and touches no member, so the GUI thread may change the picture
        // size or fit mode meanwhile.
        m_next.job = std::async(std::launch::async, [path = m_pool.at(next), box, fit = m_fit] {
            QRect placed;
            QImage picture = DecodeForBox(path, box, fit, true, placed);
            return std::pair{std::move(picture), placed};
        });
    }
}

int LotteryDraw::RandomIndex(platform::Random15& random, int count)
{
    const int k = random.draw(count);
    // A value at or past the end is taken as the last index. The count must be at least 1, since 0
    // would give -1.
    return k >= count ? count - 1 : k;
}

int LotteryDraw::PickRollingIndex()
{
    std::vector<int> free;
    free.reserve(m_candidates.size());
    for (int i : m_candidates) {
        if (!IsWinner(i))
            free.push_back(i);
    }
    if (free.empty())
        return -1;
    // m_rolling chooses the generator, which is why StopDraw ends the roll before it picks.
    return free[size_t(RandomIndex(m_rolling ? m_rollRandom : m_random, int(free.size())))];
}

void LotteryDraw::ShowPoolPicture(int poolIndex)
{
    if (poolIndex < 0 || poolIndex >= m_pool.size())
        return;
    m_current = poolIndex;
    // The winners of a stop are shown as the grid; only the rolling display decodes.
    if (!m_rolling)
        return;
    const QRect box(QPoint(0, 0), m_pictureSize);
    m_rollingPicture = DecodeForBox(m_pool.at(poolIndex), box, m_fit, true, m_rollingRect);
}

int LotteryDraw::StopDraw(int count)
{
    if (m_pool.isEmpty() || !m_rolling)
        return 0;
    // This must come first: with m_rolling off, picks use the draw's generator and ShowPoolPicture
    // skips decoding. m_current is left alone, because the first level awards the picture the roll
    // stopped on.
    CancelDraw();
    const QString folder = GetCurrentPrizeFolder();
    int left = std::max(count, 1);

    // A round records a picture only when it is still free after the pick: with nothing left
    // to roll, the picture on screen is the last winner and must not win twice.
    QStringList copies;
    int drawn = 0;
    for (;;) {
        PickWinner();
        // PickWinner leaves m_current as it was when it finds nothing, so it may still name an
        // earlier winner. Asking for five with two free candidates and no presets ends after two.
        if (m_current < 0 || IsWinner(m_current))
            break;
        const QString picture = m_pool.at(m_current);
        const QString copy = folder + u'/' + FileNamePart(picture);
        if (!folder.isEmpty())
            CopyReplacing(picture, copy);
        copies << copy;
        AddWinner(picture);
        ++drawn;
        if (--left == 0)
            break;
        // On the first level this pick is the next winner unless a preset is free; on the others
        // PickWinner draws again. It takes its value from the draw's generator too.
        m_current = PickRollingIndex();
        if (m_current == -1)
            break;
    }
    if (drawn == 0)
        return 0;
    // A stop that drew nobody has returned by now, so the earlier draw can still be undone.
    m_lastDraw = copies;

    if (drawn == 1) {
        // A single winner is announced with the picture's own voice note, and with the stop sound
        // when that cannot be played.
        if (!CWave::Play(GetAudioPath(m_winners.last())))
            CWave::Play(kStopSound);
    } else {
        CWave::Play(kStopSound);
    }
    m_composite = ComposeGrid(drawn);
    m_drawnCount += drawn;
    return drawn;
}

void LotteryDraw::PickWinner()
{
    if (m_level < 0 || m_level >= kLevels)
        return;
    // Presets are tried in the order they were assigned, passing over those that have already won.
    for (int preset : m_presets[size_t(m_level)]) {
        if (!IsWinner(preset)) {
            ShowPoolPicture(preset);
            return;
        }
    }
    // The first level's winner is the picture the rolling display stopped on.
    if (m_level == 0)
        return;
    const int j = PickRandomWinner();
    if (j != -1)
        ShowPoolPicture(j);
}

int LotteryDraw::PickRandomWinner()
{
    // Without this check the loop below would never end once each candidate has won.
    const bool anyFree = std::any_of(m_candidates.begin(), m_candidates.end(),
                                     [this](int i) { return !IsWinner(i); });
    if (!anyFree)
        return -1;
    const int n = int(m_candidates.size());
    for (;;) {
        // The draw runs over the full candidate list and repeats on a winner, so the number of
        // random values used depends on the misses.
        const int k = RandomIndex(m_random, n);
        if (!IsWinner(m_candidates[size_t(k)]))
            return m_candidates[size_t(k)];
    }
}

QImage LotteryDraw::ComposeGrid(int drawn) const
{
    drawn = std::min<int>(drawn, int(m_winners.size()));
    if (drawn <= 0 || m_pictureSize.isEmpty())
        return QImage();
    QImage grid(m_pictureSize, QImage::Format_RGB32);
    grid.fill(QColor::fromRgba(kDarkRed));
    const std::vector<QRect> cells = GridCells(drawn, m_pictureSize);
    // The last `drawn` entries are shown: with 12 winners and 5 drawn, cells 0 to 4 take entries 7
    // to 11.
    const qsizetype first = m_winners.size() - drawn;

    // The cells' pictures are decoded side by side; each worker reads its own files.
    std::vector<QImage> pictures(static_cast<size_t>(drawn));
    std::vector<QRect> placed(static_cast<size_t>(drawn));
    // Each index is handed out once, so the workers write to separate elements and need no lock.
    // Both vectors have their full size beforehand and are not moved while the workers run.
    std::atomic<int> next{0};
    const auto decode = [&] {
        for (int i = next++; i < drawn; i = next++)
            pictures[size_t(i)] = DecodeForBox(m_winners.at(first + i), cells[size_t(i)], m_fit,
                                               false, placed[size_t(i)]);
    };
    std::vector<std::thread> workers;
    // This thread decodes as well, hence one fewer: 5 pictures on 8 cores start 4 helpers. An
    // unknown core count is reported as 0 and gives -1, so no helper starts.
    const int helpers = std::min(drawn, int(std::thread::hardware_concurrency())) - 1;
    for (int t = 0; t < helpers; ++t)
        workers.emplace_back(decode);
    decode();
    for (std::thread& worker : workers)
        worker.join();

    QPainter painter(&grid);
    for (int i = 0; i < drawn; ++i) {
        const QRect& cell = cells[size_t(i)];
        if (!pictures[size_t(i)].isNull())
            painter.drawImage(placed[size_t(i)].topLeft(), pictures[size_t(i)]);
        // The mask is measured on the whole cell, not on the fitted picture, and is painted last
        // so that it covers the picture. A cell whose picture could not be read stays dark red.
        const QRectF mask = MaskRect(cell, m_mask);
        if (!mask.isEmpty())
            painter.fillRect(mask, QColor::fromRgba(kDarkRed));
    }
    return grid;
}

QString LotteryDraw::GetAudioPath(const QString& path) const
{
    const QString slashed = platform::toSlashes(path);
    const qsizetype cut = slashed.lastIndexOf(u'/');
    QString folder = cut < 0 ? QString() : slashed.left(cut);
    const QString name = cut < 0 ? slashed : slashed.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString note = (dot < 0 ? name : name.left(dot)) + QStringLiteral(".wav");

    // Only the day's "WithTemplate" becomes "Audio": other folders keep their names even when
    // they contain the word (or "jpg").
    qsizetype kind = -1;
    // The pool folder is tried first so that pictures in its subfolders are found too: with the
    // pool "/d/WithTemplate", "/d/WithTemplate/a/1.jpg" gives "/d/Audio/a/1.wav". Otherwise only
    // the last folder of the path may match. `kind` is where the replaced name begins.
    const QString& pool = m_poolFolder;
    if (pool.endsWith(u'/' + storage::kWithTemplate) &&
        (folder == pool || folder.startsWith(pool + u'/')))
        kind = pool.size() - storage::kWithTemplate.size();
    else if (folder.endsWith(u'/' + storage::kWithTemplate) || folder == storage::kWithTemplate)
        kind = folder.size() - storage::kWithTemplate.size();
    if (kind >= 0)
        folder.replace(kind, storage::kWithTemplate.size(), storage::kAudio);
    return folder.isEmpty() ? note : folder + u'/' + note;
}

void LotteryDraw::UndoDraw()
{
    if (m_rolling)
        return;
    for (const QString& copy : std::as_const(m_lastDraw))
        QFile::remove(copy);
    m_drawnCount -= int(m_lastDraw.size());
    m_composite = QImage();
    const qsizetype undone = m_lastDraw.size();
    m_lastDraw.clear();
    // This relies on the last draw's winners being the newest entries of m_winners, one for each
    // copy in m_lastDraw. A second undo finds that list empty and removes nothing.
    for (qsizetype i = 0; i < undone; ++i)
        RemoveLastWinner();
}

bool LotteryDraw::ClearWinners()
{
    platform::MsgBox box;
    box.owner = m_owner;
    box.text = QStringLiteral("清空所有已中奖记录?\n是否继续");
    box.caption = QStringLiteral("危险提示");
    box.icon = platform::MsgIcon::Warning;
    box.buttons = platform::MsgButtons::YesNo;
    if (platform::messageBox(box) != platform::MsgAnswer::Yes)
        return false;
    // With no storage root the path would shrink to kLottery alone, so nothing is deleted.
    if (!m_storageRoot.isEmpty())
        _FILE::CDirectry(m_storageRoot + storage::kLottery).Delete();
    m_composite = QImage();
    m_lastDraw.clear();
    m_winners.clear();
    // Pool, candidates and presets are kept, so the presets are free to win again.
    m_winnerNames.clear();
    m_drawnCount = 0;
    m_random.seed(platform::drawSeed());
    return true;
}

void LotteryDraw::CancelDraw()
{
    m_rolling = false;
    m_ticking = false;
    m_rollingPicture = QImage();
    m_next = Prefetch(); // waits for a decode under way
}
