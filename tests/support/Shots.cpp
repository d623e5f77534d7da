#include "support/Shots.h"

#include <QCoreApplication>
#include <QDir>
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

}  // namespace

bool save(QWidget& window, const QString& name) {
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    QCoreApplication::processEvents();
    return window.grab().save(path);
}

bool saveWithFloating(QWidget& window, QWidget& floating, const QString& name, bool scrim) {
    const QString path = pathFor(name);
    if (path.isEmpty()) return true;
    QCoreApplication::processEvents();
    QPixmap shot = window.grab();
    QPainter painter(&shot);
    if (scrim) painter.fillRect(shot.rect(), QColor(0, 0, 0, 82));
    painter.drawPixmap(floating.mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), floating.grab());
    painter.end();
    return shot.save(path);
}

}  // namespace shots
