/*
 * Issues link ids from one process-wide counter and copies link records field by field. A
 * default-constructed record draws a new id, whereas a copy takes over the id of the record it was
 * copied from.
 */
#include "framework/modulation/ModulationLinkModel.h"

namespace Tamber {

namespace {

// Shared by records and live connections of every engine instance in the process.
std::atomic<std::int64_t> linkCounter{0};

} // namespace

std::int64_t ModulationLinkModel::nextLinkId() noexcept
{
    // fetch_add answers the count before the increment, so the first id is 1. Relaxed order is
    // enough: concurrent callers still get different ids, and no other data is published through
    // the counter.
    return linkCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

ModulationLinkModel::ModulationLinkModel() noexcept : linkId_(nextLinkId()) {}

ModulationLinkModel::ModulationLinkModel(const ModulationLinkModel& other) : linkId_(0)
{
    *this = other;
}

ModulationLinkModel& ModulationLinkModel::operator=(const ModulationLinkModel& other)
{
    if (this == &other)
        return *this;
    switch_.store(other.switch_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    setFlagX(other.getFlagX());
    setAmount(other.getAmount());
    setRangeMin(other.getRangeMin());
    setRangeMax(other.getRangeMax());
    setPolarity(other.getPolarity());
    setOneShot(other.isOneShot());
    setCurve(other.getCurve());
    setCurveAmount(other.getCurveAmount());
    targetUid_ = other.targetUid_;
    setTargetToken(other.getTargetToken());
    setTargetParameter(other.getTargetParameter());
    setSourceOutput(other.getSourceOutput());
    linkId_.store(other.getLinkId(), std::memory_order_relaxed);
    return *this;
}

} // namespace Tamber
