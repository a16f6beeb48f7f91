// SPDX-License-Identifier: MIT
#include "scripted_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Scripting a name again replaces the whole entry, so its count of lookups starts again at 0.
struct Script {
    std::vector<std::string> addresses;
    int delayMs = 0;
    int lookups = 0;
};

// A scripted lookup under way or done.
struct Pending {
    // Fixed when the lookup starts, so a later change of the script's delay does not move it.
    Clock::time_point ready;
    std::vector<std::string> addresses;
    bool answered = false;
};

// Never destroyed: the library's unload at exit still ends its lookups here,
// after the program's own statics are gone.
std::mutex& Lock = *new std::mutex;
std::map<std::string, Script>& Scripts = *new std::map<std::string, Script>;
// Keyed by the address of the caller's request. An entry outlives its answer, so gai_error can be
// asked again, and goes only when a new single lookup uses the same request.
std::map<const gaicb*, Pending>& Lookups = *new std::map<const gaicb*, Pending>;

// RTLD_NEXT finds the definition that comes after this one in the search order; a plain call by
// name would come back to the wrapper here.
template <typename Function> Function System(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The answer as the system gives it, so that freeaddrinfo frees it: one
// numeric lookup per address, chained in the script's order.
addrinfo* Answer(const std::vector<std::string>& addresses, const addrinfo* hints) {
    addrinfo numeric{};
    numeric.ai_flags = AI_NUMERICHOST;
    numeric.ai_family = AF_INET;
    numeric.ai_socktype = hints ? hints->ai_socktype : SOCK_STREAM;
    numeric.ai_protocol = hints ? hints->ai_protocol : 0;
    addrinfo* first = nullptr;
    addrinfo** next = &first;
    for (const std::string& address : addresses) {
        addrinfo* found = nullptr;
        if (getaddrinfo(address.c_str(), nullptr, &numeric, &found) != 0)
            continue;
        *next = found;
        // Moves to the end of what was just added, as one address may give several entries when
        // the hints leave the socket type open.
        while (*next)
            next = &(*next)->ai_next;
    }
    return first;
}

// Under the lock: the scripted lookup's state, answering it once its time has come.
int StateOf(gaicb* request, Pending& pending) {
    if (Clock::now() < pending.ready)
        return EAI_INPROGRESS;
    // A flag of its own, because an answer without addresses leaves ar_result null too. It makes
    // sure the answer is built once, however often the state is asked.
    if (!pending.answered) {
        pending.answered = true;
        request->ar_result = Answer(pending.addresses, request->ar_request);
    }
    return request->ar_result ? 0 : EAI_NONAME;
}

} // namespace

void ScriptName(const std::string& name, std::vector<std::string> addresses, int delayMs) {
    std::lock_guard<std::mutex> hold(Lock);
    Scripts[name] = Script{std::move(addresses), delayMs, 0};
}

int LookupsOf(const std::string& name) {
    std::lock_guard<std::mutex> hold(Lock);
    const auto script = Scripts.find(name);
    return script == Scripts.end() ? 0 : script->second.lookups;
}

extern "C" int getaddrinfo_a(int mode, gaicb* list[], int count, sigevent* notify) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        // Only a list of one request can be scripted; longer ones go to the system whole.
        const auto script = count == 1 && list[0]->ar_name ? Scripts.find(list[0]->ar_name) : Scripts.end();
        // A place freed by an earlier lookup may hold a new one.
        if (count == 1)
            Lookups.erase(list[0]);
        if (script != Scripts.end()) {
            ++script->second.lookups;
            list[0]->ar_result = nullptr;
            Lookups[list[0]] =
                Pending{Clock::now() + std::chrono::milliseconds(script->second.delayMs), script->second.addresses};
            return 0;
        }
    }
    // Called after the lock is released, as the system's lookup may block when the mode is
    // GAI_WAIT.
    return System<int (*)(int, gaicb*[], int, sigevent*)>("getaddrinfo_a")(mode, list, count, notify);
}

extern "C" int gai_error(gaicb* request) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        const auto pending = Lookups.find(request);
        if (pending != Lookups.end())
            return StateOf(request, pending->second);
    }
    return System<int (*)(gaicb*)>("gai_error")(request);
}

extern "C" int gai_suspend(const gaicb* const list[], int count, const timespec* timeout) {
    // Copied out under the lock so that the sleep below runs without it, and other threads can
    // start or check lookups meanwhile.
    std::optional<Clock::time_point> ready;
    {
        std::lock_guard<std::mutex> hold(Lock);
        const auto pending = count == 1 ? Lookups.find(list[0]) : Lookups.end();
        if (pending != Lookups.end())
            ready = pending->second.ready;
    }
    if (!ready)
        return System<int (*)(const gaicb* const[], int, const timespec*)>("gai_suspend")(list, count, timeout);
    // With a delay of 1500 ms and a timeout of 1000 ms, a first call made at the start sleeps 1000
    // ms and returns EAI_AGAIN; a second sleeps the remaining 500 ms and returns 0.
    const auto until =
        timeout ? Clock::now() + std::chrono::seconds(timeout->tv_sec) + std::chrono::nanoseconds(timeout->tv_nsec)
                : *ready;
    std::this_thread::sleep_until(std::min(*ready, until));
    // The request is const here, so ar_result is not filled in yet: gai_error or gai_cancel does
    // that through StateOf.
    return Clock::now() >= *ready ? 0 : EAI_AGAIN;
}

// A scripted lookup is never cancelled: it stays under way and can still be waited for. If its
// time has come, this call also stores the answer in the request.
extern "C" int gai_cancel(gaicb* request) {
    {
        std::lock_guard<std::mutex> hold(Lock);
        const auto pending = Lookups.find(request);
        if (pending != Lookups.end())
            return StateOf(request, pending->second) == EAI_INPROGRESS ? EAI_NOTCANCELED : EAI_ALLDONE;
    }
    return System<int (*)(gaicb*)>("gai_cancel")(request);
}
