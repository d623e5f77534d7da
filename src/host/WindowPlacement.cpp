/*
 * Keeps a window's geometry between runs as base64 text under one preference key. Restoring is a
 * coroutine: it reads the key, falls back to a centred default when nothing usable comes back, and
 * shows the window last, once its place is settled. Saving queues a write and does not wait for
 * it.
 */
#include "host/WindowPlacement.h"

#include "platform/KeyValueStore.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kPlacementKey = u"window_placement_v1"_s;
constexpr QSize kDefaultSize(1100, 760);

// The default size is cut to the free screen area: on 1024 x 700 the window fills exactly that.
// Without a screen, 1280 x 800 is assumed.
void placeByDefault(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size = kDefaultSize.boundedTo(available.size());
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

}  // namespace

QCoro::Task<> restoreAndShow(QWidget& window, KeyValueStore& preferences) {
    QPointer<QWidget> guard(&window);
    std::optional<QString> stored;
    try {
        stored = co_await preferences.read(kPlacementKey);
    } catch (const std::exception&) {
        // An unreadable placement only costs the window its old place.
    }
    // The window may have been destroyed while the read was suspended, and the reference would
    // then dangle.
    if (!guard) co_return;
    const QByteArray geometry = stored ? QByteArray::fromBase64(stored->toLatin1()) : QByteArray();
    if (geometry.isEmpty() || !window.restoreGeometry(geometry)) placeByDefault(window);
    window.show();
}

void rememberPlacement(const QWidget& window, KeyValueStore& preferences) {
    const QString encoded = QString::fromLatin1(window.saveGeometry().toBase64());
    // The store finishes queued writes before it goes away, so this lands even as the app quits.
    preferences.write(kPlacementKey, encoded)
        .then([] {}, [](const std::exception& e) { qWarning("window placement not saved: %s", e.what()); });
}
