/*
 * A top-level window that shows the picture of a run and keeps it current. The inner `View` paints
 * the window's snapshot and reports the file and bytes under the pointer. While the window is
 * shown, a timer calls `refresh` every `RefreshMs`. `refresh` copies what the trace has added into
 * `m_snapshot`, repaints only on change, and sets the speed caption through a `SpeedMeter` that
 * restarts for each new `ReadWatch`.
 */
#include "platform/qt/RunPictureWindow.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "platform/qt/RunPicture.h"

namespace velloran {

class RunPictureWindow::View : public QWidget {
public:
    explicit View(RunPictureWindow& window) : QWidget(&window), m_window(window)
    {
        setObjectName(QStringLiteral("pictureView"));
        // Without mouse tracking, moves would be reported only while a button is held.
        setMouseTracking(true);
        setMinimumSize(480, 180);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        runPicture::paint(painter, QRectF(rect()), m_window.m_snapshot, m_window.m_kind, palette());
    }
    void mouseMoveEvent(QMouseEvent* event) override { tell(event->position(), false); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            tell(event->position(), true);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        menu.addAction(QStringLiteral("画像を保存..."), &m_window,
                       [this] { m_window.saveWithDialog(); });
        menu.exec(event->globalPos());
    }

private:
    // A click always sets the label, clearing it off the files. A plain move sets it only over a
    // file, so the last place found stays shown. An empty text hides the tooltip.
    void tell(QPointF at, bool clicked)
    {
        const std::optional<std::string> place =
            runPicture::placeAt(m_window.m_snapshot, QRectF(rect()), at.x());
        const QString text = place ? QString::fromStdString(*place) : QString();
        if (clicked || place)
            m_window.m_placeLabel->setText(text);
        QToolTip::showText(mapToGlobal(at.toPoint()), text, this);
    }

    RunPictureWindow& m_window;
};

// The timer is only configured here; `showEvent` starts it.
RunPictureWindow::RunPictureWindow(std::function<const RunTrace*()> trace,
                                   std::function<const ReadWatch*()> reads, QWidget* parent)
    : QWidget(parent, Qt::Window), m_trace(std::move(trace)), m_reads(std::move(reads))
{
    setObjectName(QStringLiteral("pictureWindow"));
    setWindowTitle(QStringLiteral("読み取りの様子"));
    m_speedLabel = new QLabel(this);
    m_speedLabel->setObjectName(QStringLiteral("speedLabel"));
    m_view = new View(*this);
    m_placeLabel = new QLabel(this);
    m_placeLabel->setObjectName(QStringLiteral("placeLabel"));
    m_placeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* save = new QPushButton(QStringLiteral("画像を保存..."), this);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(save, &QPushButton::clicked, this, [this] { saveWithDialog(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_placeLabel, 1);
    bottom->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_speedLabel);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
    resize(720, 320);

    m_timer.setInterval(RefreshMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

void RunPictureWindow::refresh()
{
    // When no trace is given, `m_snapshot` keeps its last content, so the picture stays after the
    // run.
    if (const RunTrace* trace = m_trace()) {
        // The run id, element counts, reached byte and last range's end are noted before `update`,
        // so that a tick that brings nothing new does not repaint. The last range is compared as
        // well because it can be extended without changing the count.
        const std::uint64_t run = m_snapshot.run;
        const std::size_t sizes =
            m_snapshot.files.size() + m_snapshot.ranges.size() + m_snapshot.speeds.size();
        const std::int64_t reached = m_snapshot.reached;
        const RunTrace::Range lastRange =
            m_snapshot.ranges.empty() ? RunTrace::Range{} : m_snapshot.ranges.back();
        trace->update(m_snapshot);
        const bool changed =
            run != m_snapshot.run || reached != m_snapshot.reached ||
            sizes !=
                m_snapshot.files.size() + m_snapshot.ranges.size() + m_snapshot.speeds.size() ||
            (!m_snapshot.ranges.empty() && m_snapshot.ranges.back().last != lastRange.last);
        if (changed)
            m_view->update();
    }
    const ReadWatch* reads = m_reads();
    // A different `ReadWatch`, or none, means another run, so the meter restarts rather than
    // mixing rates across runs.
    if (reads != m_measured) {
        m_speed = SpeedMeter{};
        m_measured = reads;
    }
    // After the run, the last figures stay.
    if (reads)
        m_speedLabel->setText(
            QString::fromStdString(speedCaption(m_speed.measure(*reads), m_kind)));
}

void RunPictureWindow::setDiscKind(DiscKind kind)
{
    // The speed caption picks up the new kind at the next `refresh`; only the picture is repainted
    // here.
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_view->update();
}

bool RunPictureWindow::savePng(const QString& file) const
{
    // Uses the default pixel ratio of 1 and the view's palette, so the file has the same size and
    // colours whatever the window's size or screen.
    return runPicture::image(m_snapshot, m_kind, SavedSize, m_view->palette()).save(file, "PNG");
}

void RunPictureWindow::saveWithDialog()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("画像を保存"), QString(),
                                                      QStringLiteral("PNG (*.png)"));
    // A cancelled dialog gives an empty name and nothing happens. A failed write is reported in
    // the place label, in place of the last place shown.
    if (!file.isEmpty() && !savePng(file))
        m_placeLabel->setText(QStringLiteral("画像を保存できませんでした"));
}

void RunPictureWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The picture is brought up to date right away, without waiting for the first tick.
    refresh();
    m_timer.start();
}

void RunPictureWindow::hideEvent(QHideEvent* event)
{
    // A hidden window stops asking the run for data.
    m_timer.stop();
    QWidget::hideEvent(event);
}

}  // namespace velloran
