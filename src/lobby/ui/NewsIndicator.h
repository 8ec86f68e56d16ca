#pragma once

#include <QAbstractButton>
#include <QTimer>

namespace marlix::ui {

// The news indicator `animated_news`: a small picture that pulses every 75 ms while unseen news
// waits, drawn in code. It is a button: a click opens the news wherever the user is.
class NewsIndicator : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int FrameMs = 75;
    static constexpr int Frames = 8;

    explicit NewsIndicator(QWidget* parent = nullptr);

    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }
    int frame() const { return m_frame; }

    QSize sizeHint() const override { return {56, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace marlix::ui
