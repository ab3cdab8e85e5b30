#pragma once

#include "Video.h"

#include <QPainter>
#include <QStringList>

namespace platform::fake {

// A player that plays nothing: it records the files it is given and takes its states from the
// test. load() moves to Loading like the real one.
class ScriptedPlayer final : public video::Player {
public:
    using video::Player::Player;

    bool load(const QString& absolutePath) override
    {
        if (!absolutePath.startsWith(u'/'))
            return false;
        loads << absolutePath;
        setState(video::PlayState::Loading);
        return true;
    }
    void play() override { setState(video::PlayState::Playing); }
    void pause() override { setState(video::PlayState::Paused); }
    void seek(qint64 positionMs) override { m_position = positionMs; }
    qint64 position() const override { return m_position; }
    qint64 length() const override { return 0; }
    video::PlayState state() const override { return m_state; }
    QString source() const override { return loads.value(loads.size() - 1); }
    void setVolume(int percent) override { volume = percent; }
    // The file goes at once.
    void quit() override
    {
        ++quits;
        setState(video::PlayState::Ready);
        emit released();
    }

    // What the real player reports when a file starts, ends or cannot be opened.
    void setState(video::PlayState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    QStringList loads;
    int volume = 100;
    int quits = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }

private:
    video::PlayState m_state = video::PlayState::Ready;
    qint64 m_position = 0;
};

} // namespace platform::fake
