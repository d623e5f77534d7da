#include "support/Shots.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace shots {
namespace {

QString pathFor(const QString& name) {
    const QString dir = qEnvironmentVariable("MIVORA_SHOTS_DIR");
    if (dir.isEmpty()) return {};
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

void settleLayouts(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A scroll area shows or hides its bars in a queued call after its range changed; the running app makes it
    // before the next paint, so a bar for a range that has since gone back to nothing is no longer there.
    for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>()) {
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(area, &relayout);
    }
}

}  // namespace

bool save(QWidget& window, const QString& name) {
    // Settled whether or not a picture is asked for, so that a test sees the same screen either way.
    settleLayouts(window);
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    return window.grab().save(path);
}

bool saveWithFloating(QWidget& window, QWidget& floating, const QString& name) {
    // Settled whether or not a picture is asked for, so that a test sees the same screen either way.
    settleLayouts(window);
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    QPixmap shot = window.grab();
    if (!floating.isWindow()) return shot.save(path);
    QPainter painter(&shot);
    painter.drawPixmap(floating.mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), floating.grab());
    painter.end();
    return shot.save(path);
}

}  // namespace shots
