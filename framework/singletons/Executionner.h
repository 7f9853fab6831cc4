#pragma once

#include <cstddef>

namespace Tamber {

// Process-wide singletons (module factories, configuration registries, sample
// registries, the scrambler...) are created on first use and live until the last
// engine instance goes. Each registers one Executionner in the teardown registry;
// executeAll(nullptr) deletes them newest first, so a singleton that uses an older
// one in its destructor still finds it.
class IExecutionner
{
public:
    virtual ~IExecutionner() = default;

    /** The address of the singleton this executionner deletes (null when it is gone). */
    virtual void* getKey() = 0;

    /** Appends an executionner to the teardown registry, which owns it from then on. */
    static void registerExecutionner(IExecutionner* executionner);

    /**
     * key null: deletes every registered executionner (and so its singleton), newest
     * first, and empties the registry. key not null: deletes only the first
     * executionner whose getKey answers key; the others keep their order.
     */
    static void executeAll(void* key);

    /** Number of executionners registered now (tests and diagnostics). */
    static std::size_t registeredCount();
};

/** The global pointer of T's lazily created singleton; null while it does not exist. */
template <class T>
struct SingletonPointer
{
    inline static T* instance = nullptr;
};

// Deletes T's singleton when the teardown registry runs it.
template <class T>
class Executionner final : public IExecutionner
{
public:
    ~Executionner() override
    {
        T* instance = SingletonPointer<T>::instance;
        delete instance;
        SingletonPointer<T>::instance = nullptr;
    }

    void* getKey() override { return SingletonPointer<T>::instance; }
};

// The lazy singleton pattern shared by every registered singleton. Not locked: first
// uses happen on the UI thread, or on one other thread while no UI-thread
// registration or teardown runs.
template <class T>
class Singleton
{
public:
    /** The singleton, created and registered for teardown on first use. */
    static T* getInstance()
    {
        if (SingletonPointer<T>::instance == nullptr)
        {
            SingletonPointer<T>::instance = new T();
            IExecutionner::registerExecutionner(new Executionner<T>());
        }
        return SingletonPointer<T>::instance;
    }

    /** The singleton when it exists, else null; never creates it. */
    static T* getInstanceIfExists() noexcept { return SingletonPointer<T>::instance; }
};

} // namespace Tamber
