#pragma once

#include "domain/DictLinkSettings.h"

#include <QString>
#include <QWidget>

class AppContainer;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// The row of link chips under the search box: the two AI features and the enabled web dictionaries, in the
// order the link settings give, acting on the search box text. Hidden while it would hold no chip.
class DictLinkChipRow final : public QWidget {
    Q_OBJECT

public:
    explicit DictLinkChipRow(AppContainer& container, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DictLinkChipRow)

    // The search box text as typed; the links look up exactly this text.
    void setText(const QString& text);
    void setShowExternalLinks(bool show);

signals:
    // Emitted before every chip's own action, so the keyword is recorded first.
    void aboutToAct();
    void aiRequested();
    void superRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void fitScrollHeight();
    void placeFades();
    void addChip(DictLink link, const QString& label);
    void act(DictLink link);

    AppContainer& m_container;
    QString m_text;
    bool m_showExternalLinks = true;
    QScrollArea* m_scroll;
    QWidget* m_chips;
    QHBoxLayout* m_chipLayout;
    QLabel* m_resetLine;
    QWidget* m_fadeLeft;
    QWidget* m_fadeRight;
};
