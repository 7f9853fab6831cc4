/*
 * Checks the texts that displays show for balance, time, frequency, switches, decibels and plain
 * or stepped numbers, with the rows chosen around rounding and unit limits.
 */
#include "framework/display/ValueTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Row
{
    // A callable, so that rows with different formatters and arguments share one table.
    std::function<std::string()> format;
    std::string expected;
    const char* why;
};

TEST(ValueTexts, FormatValuesAsDisplaysShowThem)
{
    using namespace Tamber;
    // The right side is rounded first and the left is the rest to 100: 12.5 becomes 12, which
    // leaves 88. The unit is chosen before rounding, so 999.6 Hz reads "1000 Hz" and not "1.00
    // kHz". A stepped value maps 0 to 1 onto its range: 0.5 between 1 and 5 is 1 + 0.5 * 4 = 3.
    const Row rows[] = {
        {[] { return formatBalance(0.25f); }, "75:25", "left:right percentages"},
        {[] { return formatBalance(0.5f); }, "C", "centre"},
        {[] { return formatBalance(0.004f); }, "L", "0.4 % rounds to hard left"},
        {[] { return formatBalance(1.0f); }, "R", "hard right"},
        {[] { return formatBalance(0.07f); }, "93:07", "two digits on both sides"},
        {[] { return formatBalance(0.125f); }, "88:12", "12.5 rounds to even"},
        {[] { return formatTime(0.0125f); }, "12.5 ms", "below 20 ms with one decimal"},
        {[] { return formatTime(0.5f); }, "500 ms", "below a second in whole milliseconds"},
        {[] { return formatTime(2.0f); }, "2.00 s", "seconds with two decimals"},
        {[] { return formatTime(0.02f); }, "20 ms", "20 ms is already whole milliseconds"},
        {[] { return formatFrequency(999.6f); }, "1000 Hz", "rounded to whole hertz below the kilohertz threshold"},
        {[] { return formatFrequency(1500.0f); }, "1.50 kHz", "kilohertz with two decimals"},
        {[] { return formatFrequency(440.2f); }, "440 Hz", "whole hertz"},
        {[] { return formatOnOff(0.5f); }, "OFF", "a half is still off"},
        {[] { return formatOnOff(0.51f); }, "ON", "above a half"},
        {[] { return formatDecibels(-6.02f); }, "-6.0 dB", "one decimal"},
        {[] { return formatFloat(0.257f); }, "0.26", "two decimals"},
        {[] { return formatSteppedValue(0.5f, 1.0f, 5.0f); }, "3", "whole steps print without a point"},
        {[] { return formatSteppedValue(0.0f, -2.5f, 2.5f); }, "-2.5", "the shortest text of the float"},
        {[] { return formatSteppedValue(1.0f, 0.0f, 12.0f); }, "12", "the top step"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.format(), row.expected) << row.why;
}

} // namespace
