#pragma once

#include "Random15.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <future>
#include <utility>
#include <vector>

class QWidget;

namespace lottery {

constexpr int kLevels = 8;
// Letterboxes, the grid's ground and the mask zone.
constexpr QRgb kDarkRed = 0xFF960000;
constexpr int kTickMs = 40;
inline const QString kBeginSound = QStringLiteral("Sound/beginlot.wav");
inline const QString kStopSound = QStringLiteral("Sound/stoplot.wav");

// The part of each winner's cell that the grid paints over, as fractions of the cell.
struct MaskZone {
    double left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const MaskZone&) const = default;
};

// A pool picture: the name contains ".jpg" or ".JPG".
bool IsPoolPictureName(const QString& name);
// The part after the last "/" or "\", or the whole text.
QString FileNamePart(const QString& path);
// The leading integer of a text as C's atoi reads it (blanks, a sign, digits; 0 without digits).
int ParseCount(const QString& text);
// Where a picture of `picture` size goes inside `box` at its own proportions.
QRect FitRect(QSize picture, const QRect& box);
// The cells of a grid of `drawn` winners over `area`, in the order they are filled.
std::vector<QRect> GridCells(int drawn, QSize area);
// The mask rectangle inside a cell; each fraction is taken within [0, 1]. Empty for no mask.
QRectF MaskRect(const QRect& cell, const MaskZone& mask);

} // namespace lottery

// The lottery's draw: the pool of today's pictures, the preset winners of "SetInfo.ini", the
// rolling display, the choice of winners and their copies in the prize folders, the grid of a
// draw's winners, undo and clearing. No widgets: the lottery window drives it and paints what
// it holds. Winners are known by file name, so one picture wins once a day in all levels.
// `random` gives the draws' values; the rolling display shuffles with a generator of its own, so
// how long a draw rolled never changes who wins. GUI thread; pictures are decoded on worker
// threads that end before the call that started them returns, except the next rolling picture,
// which decodes between two ticks and is waited for when rolling ends.
class LotteryDraw {
public:
    LotteryDraw(QString storageRoot, platform::Random15& random);

    // Owner of the engine's message boxes (may be null).
    void SetMessageOwner(QWidget* owner) { m_owner = owner; }

    // Pool, candidates and presets of a folder; says so when it holds no picture.
    void LoadLotteryPool(const QString& folder);
    // Appends the folder's pictures to the pool, depth first in name order; folders whose name
    // begins with "." are skipped.
    void ScanPoolFolder(const QString& folder);
    // The [CheatInfo] presets of "SetInfo.ini" in the suite folder.
    void LoadPresetWinners();
    // The pool picture named `key` (exactly, else the first path containing it) becomes a preset
    // of level 1..8 and leaves the candidates.
    void AssignPresetWinners(const QString& key, int level);
    bool IsWinner(int poolIndex) const;

    // Today's prize folder of level -1..7 (-1 is 0), created with its parents; empty otherwise.
    QString MakePrizeFolder(int level) const;
    QString GetCurrentPrizeFolder() const { return MakePrizeFolder(m_level); }
    // Counts the level's prize folder; with addNames its files become winners.
    void LoadLevelWinners(int level, bool addNames);
    // The level change: a new level (or -1 for none) drops the last draw and its grid.
    void SetLevel(int level);

    void SetPictureSize(QSize size) { m_pictureSize = size; }
    void SetFitMode(bool fit) { m_fit = fit; }
    void SetMaskZone(const lottery::MaskZone& mask) { m_mask = mask; }

    // Starts rolling; false when it did not (no pool, rolling already, or no picture is free).
    bool StartDraw();
    // One step of the rolling display; stops the ticks when no candidate is free.
    void LotteryTimerProc();
    // A random free candidate (the rolling generator while rolling, else the draw's); -1: none.
    int PickRollingIndex();
    // Makes the picture current; while rolling it is decoded at the picture size for display.
    void ShowPoolPicture(int poolIndex);
    // Ends rolling and draws up to `count` winners (below 1 counts as 1) of the level into its
    // prize folder. Returns how many were drawn.
    int StopDraw(int count);
    // The next winner of the level: its first free preset, else (levels 1..7) a random one.
    void PickWinner();
    int PickRandomWinner();
    // The grid picture of the last `drawn` winners.
    QImage ComposeGrid(int drawn) const;
    // The voice note of a picture: the day's "Audio" folder in place of "WithTemplate", ".wav".
    QString GetAudioPath(const QString& path) const;
    // Takes the last draw back (not while rolling).
    void UndoDraw();
    // After a Yes: deletes every day's prize folders and forgets all winners. True when cleared.
    bool ClearWinners();
    // Rolling ends without a draw (the window closes mid-draw).
    void CancelDraw();

    bool IsRolling() const { return m_rolling; }
    // The rolling display wants its ticks.
    bool IsTicking() const { return m_ticking; }
    int Level() const { return m_level; }
    int DrawnCount() const { return m_drawnCount; }
    int CurrentPicture() const { return m_current; }
    bool FitMode() const { return m_fit; }
    const lottery::MaskZone& Mask() const { return m_mask; }
    QSize PictureSize() const { return m_pictureSize; }
    const QStringList& LevelNameList() const { return m_levelNames; }
    const QStringList& Pool() const { return m_pool; }
    const std::vector<int>& Candidates() const { return m_candidates; }
    const std::vector<int>& Presets(int level) const { return m_presets.at(size_t(level)); }
    const QStringList& Winners() const { return m_winners; }
    const QStringList& LastDraw() const { return m_lastDraw; }
    // The grid of the last draw (null when none).
    const QImage& Composite() const { return m_composite; }
    // The rolling picture, decoded for RollingRect inside the picture area (null when none).
    const QImage& RollingPicture() const { return m_rollingPicture; }
    const QRect& RollingRect() const { return m_rollingRect; }

private:
    bool AnyFree() const;
    void AddWinner(const QString& entry);
    void RemoveLastWinner();
    int RandomIndex(platform::Random15& random, int count);

    QString m_storageRoot;
    platform::Random15& m_random;
    platform::Random15 m_rollRandom;
    QWidget* m_owner = nullptr;

    QStringList m_levelNames;
    QString m_poolFolder;
    QStringList m_pool;
    std::vector<int> m_candidates;
    std::array<std::vector<int>, lottery::kLevels> m_presets;
    QStringList m_winners;
    QHash<QString, int> m_winnerNames; // file name -> entries of m_winners
    QStringList m_lastDraw;
    int m_current = -1;
    int m_drawnCount = 0;
    int m_level = -1;
    bool m_rolling = false;
    bool m_ticking = false;
    bool m_fit = false;
    lottery::MaskZone m_mask;
    QSize m_pictureSize;
    QImage m_composite;
    QImage m_rollingPicture;
    QRect m_rollingRect;

    // The rolling picture of the next tick, decoding meanwhile.
    struct Prefetch {
        int index = -1;
        QRect box;
        bool fit = false;
        std::future<std::pair<QImage, QRect>> job;
    };
    Prefetch m_next;
};
