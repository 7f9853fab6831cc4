/* Preloaded into a program (LD_PRELOAD), writes a line of its own to standard error as it
   loads and then every 5 ms from a thread of its own, as a chatty library does (an audio
   back end, a font cache, a driver). */
#include <pthread.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char line[] = "chatter: a line of another library\n";

static void* chatter(void* unused)
{
    (void)unused;
    const struct timespec pause = {0, 5 * 1000 * 1000};
    for (;;)
    {
        if (write(2, line, strlen(line)) < 0)
            return 0;
        nanosleep(&pause, 0);
    }
    return 0;
}

__attribute__((constructor)) static void start(void)
{
    pthread_t thread;
    if (write(2, line, strlen(line)) < 0)
        return;
    if (pthread_create(&thread, 0, chatter, 0) == 0)
        pthread_detach(thread);
}
