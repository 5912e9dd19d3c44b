#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

#include "model/ReadWatch.h"
#include "model/RunTrace.h"
#include "model/SpeedMeter.h"

class QLabel;

namespace velloran {

// 読み取りの様子: the picture of the current or last run, live while it reads and kept after it,
// with the speed and the time left above it and the place under the pointer below it.
class RunPictureWindow : public QWidget {
    Q_OBJECT

public:
    // The size a saved picture has, whatever the window's.
    static constexpr QSize SavedSize{960, 320};
    // How often the picture takes what the run has found since.
    static constexpr int RefreshMs = 250;

    // `trace`: the current or last run's trace, or null. `reads`: the reads of the run going on,
    // or null. Both are asked on this window's thread and never wait on the run.
    RunPictureWindow(std::function<const RunTrace*()> trace,
                     std::function<const ReadWatch*()> reads, QWidget* parent = nullptr);

    // Takes what is new from the run.
    void refresh();
    // The kind of the disc the run reads, once its drive has told it; speeds are then also told
    // as its multiples. Unknown until then.
    void setDiscKind(DiscKind kind);
    DiscKind discKind() const { return m_kind; }
    const RunTrace::Snapshot& snapshot() const { return m_snapshot; }
    // The picture as a PNG file of SavedSize; false when it cannot be written.
    bool savePng(const QString& file) const;
    // 画像を保存...: asks for a file in Qt's own dialog and saves there.
    void saveWithDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class View;

    std::function<const RunTrace*()> m_trace;
    std::function<const ReadWatch*()> m_reads;
    RunTrace::Snapshot m_snapshot;
    SpeedMeter m_speed;
    DiscKind m_kind = DiscKind::Unknown;
    const ReadWatch* m_measured = nullptr;
    QTimer m_timer;
    View* m_view = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_placeLabel = nullptr;
};

}  // namespace velloran
