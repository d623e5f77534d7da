#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

namespace kit {

// Bars of counts in primary, one a column, with the largest count at the top left and a label under the first
// bar of every `labelEvery`. Painted, so a screen of charts costs one widget each. The accessible description
// lists the counts.
class BarChart final : public QWidget {
    Q_OBJECT

public:
    explicit BarChart(QWidget* parent = nullptr);

    void setValues(std::vector<int> values, QStringList labels, int labelEvery = 7);
    const std::vector<int>& values() const { return m_values; }

    QSize sizeHint() const override { return {320, 140}; }
    QSize minimumSizeHint() const override { return {120, 100}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> m_values;
    QStringList m_labels;
    int m_labelEvery = 7;
};

// A calendar heat map: one square a day in columns of weeks (Sunday on top), shaded from the surface colour to
// primary by the day's count relative to the largest. The last value is today. Squares shrink to fit the width.
class HeatMap final : public QWidget {
    Q_OBJECT

public:
    explicit HeatMap(QWidget* parent = nullptr);

    // `values` oldest first; `lastWeekday` is today's day of the week, 1 Monday … 7 Sunday.
    void setValues(std::vector<int> values, int lastWeekday);
    const std::vector<int>& values() const { return m_values; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, 60}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int weeks() const;
    double cellFor(int width) const;

    std::vector<int> m_values;
    int m_lastWeekday = 7;
};

}  // namespace kit
