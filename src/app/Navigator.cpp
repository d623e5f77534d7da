#include "app/Navigator.h"

#include <QCoroFuture>
#include <QStackedWidget>

Navigator::Navigator(QStackedWidget& stack, QObject* parent) : QObject(parent), m_stack(stack) {}

Navigator::~Navigator() {
    for (auto& promise : m_results) {
        promise->addResult(QVariant());
        promise->finish();
    }
}

Navigator* Navigator::of(const QWidget* widget) {
    for (const QObject* o = widget; o; o = o->parent()) {
        if (auto* navigator = o->findChild<Navigator*>(QString(), Qt::FindDirectChildrenOnly)) return navigator;
    }
    return nullptr;
}

void Navigator::popIfTop(QWidget* screen, QVariant result) {
    if (Navigator* navigator = of(screen); navigator && navigator->top() == screen) navigator->pop(std::move(result));
}

void Navigator::setHome(QWidget* page) {
    m_stack.insertWidget(0, page);
    m_stack.setCurrentIndex(m_stack.count() - 1);
    emit topChanged();
}

QCoro::Task<QVariant> Navigator::push(QWidget* page) {
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    QFuture<QVariant> result = promise->future();
    m_results.insert(page, promise);
    m_stack.addWidget(page);
    m_stack.setCurrentWidget(page);
    page->setFocus();
    emit topChanged();
    co_return co_await result;
}

void Navigator::pop(QVariant result) {
    if (m_stack.count() <= 1) return;
    finish(m_stack.widget(m_stack.count() - 1), result);
}

void Navigator::popToFirst() {
    while (m_stack.count() > 1) finish(m_stack.widget(m_stack.count() - 1), QVariant());
}

int Navigator::depth() const {
    return m_stack.count();
}

QWidget* Navigator::top() const {
    return m_stack.count() > 0 ? m_stack.widget(m_stack.count() - 1) : nullptr;
}

void Navigator::finish(QWidget* page, const QVariant& result) {
    m_stack.removeWidget(page);
    m_stack.setCurrentIndex(m_stack.count() - 1);
    page->hide();
    page->deleteLater();
    emit topChanged();
    if (auto promise = m_results.take(page)) {
        promise->addResult(result);
        promise->finish();
    }
}
