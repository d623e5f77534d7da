#include "support/Shots.h"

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

void settleLayouts() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

bool save(QWidget& window, const QString& name) {
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    settleLayouts();
    return window.grab().save(path);
}

bool saveWithFloating(QWidget& window, QWidget& floating, const QString& name) {
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    settleLayouts();
    QPixmap shot = window.grab();
    if (!floating.isWindow()) return shot.save(path);
    QPainter painter(&shot);
    painter.drawPixmap(floating.mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), floating.grab());
    painter.end();
    return shot.save(path);
}

}  // namespace shots
