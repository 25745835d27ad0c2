/* brindle_floor: the least work a listing, a same-file search or a check of a tic directory
 * can do on this machine, as the reference bench/compare measures brindle-cli against.
 *
 *   brindle_floor list DIR [--sort]           one getdents64 pass (and a sort of the tics)
 *   brindle_floor key DIR KEYWORD VALUE [-j N] tics with no KEYWORD line of another value
 *   brindle_floor same DIR NAME [-j N]         tics whose first File line names NAME
 *   brindle_floor date DIR [--after EPOCH] [-j N]
 *                                              tics changed at EPOCH or later (default the
 *                                              start of 2026, local time: "after 2025")
 *   brindle_floor check DIR FILESDIR [-j N]    the files the tics announce, each read once
 *                                              and its CRC-32 taken (ISA-L); prints the
 *                                              number of files read and the sum of the CRCs
 *
 * After the one getdents64 pass, N threads (default: every usable core) take the tics in
 * batches while the main thread waits; each thread first gives itself a descriptor table
 * of its own, so that their opens and closes do not contend for one lock. Per tic: an
 * fstatat (date), or an openat, one read into a buffer on the thread's stack, a close and
 * the keyword scan. The names are kept in one block, not one allocation each, and no
 * thread allocates memory while it works (a thread's first allocation maps a heap of its
 * own). It prints the number of tics found; nothing else is done: no sorting of the
 * result, no line pieces, no output of names. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <isa-l/crc.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

enum {
    kBatch = 64,
    kBuffer = 64 * 1024,
    kDirBuffer = 64 * 1024,
    kFileBuffer = 256 * 1024,
    kArenaChunk = 64 * 1024,
};

enum Mode { kList, kKey, kSame, kDate, kCheck };

static enum Mode mode;
static char* pool; /* the tics' names, one after another, each ending in a NUL */
static size_t poolSize, poolCap;
static uint32_t* names; /* where each name starts in pool */
static size_t nameCount, nameCap;
static int dirFd;
static const char* keyword;
static size_t keywordLen;
static const char* wanted;
static size_t wantedLen;
static time_t after;
static atomic_size_t nextIndex;
static atomic_size_t found;

static unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int EqualFolded(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (Fold((unsigned char)a[i]) != Fold((unsigned char)b[i]))
            return 0;
    }
    return 1;
}

static void* Grow(void* p, size_t* cap, size_t need, size_t unit)
{
    if (need <= *cap)
        return p;
    while (*cap < need)
        *cap = *cap ? *cap * 2 : 1 << 16;
    p = realloc(p, *cap * unit);
    if (!p)
        exit(1);
    return p;
}

/* The one pass over the directory: the tics' names. */
static void ReadDirectory(const char* dir)
{
    dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        perror(dir);
        exit(1);
    }
    static char buf[kDirBuffer];
    for (;;) {
        const long n = syscall(SYS_getdents64, dirFd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            const struct linux_dirent64* e = (const struct linux_dirent64*)(buf + off);
            off += e->d_reclen;
            const size_t len = strlen(e->d_name);
            if (e->d_type == DT_DIR || len < 4 || !EqualFolded(e->d_name + len - 4, ".tic", 4))
                continue;
            pool = Grow(pool, &poolCap, poolSize + len + 1, 1);
            names = Grow(names, &nameCap, nameCount + 1, sizeof *names);
            names[nameCount++] = (uint32_t)poolSize;
            memcpy(pool + poolSize, e->d_name, len + 1);
            poolSize += len + 1;
        }
    }
}

/* Whether the tic in data is left out: a keyword line of another value (key), or no first
 * File line naming the wanted file (same). */
static int KeyDiffers(const char* data, size_t size)
{
    const int same = mode == kSame;
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* nl = memchr(p, '\n', (size_t)(end - p));
        const char* lineEnd = nl ? nl : end;
        if ((size_t)(lineEnd - p) > keywordLen && p[keywordLen] == ' ' &&
            EqualFolded(p, keyword, keywordLen)) {
            const char* v = p + keywordLen + 1;
            const char* ve = v;
            while (ve < lineEnd && *ve != '\r')
                ++ve;
            if (same) {
                const size_t len = (size_t)(ve - v);
                return !(len >= wantedLen && EqualFolded(v, wanted, wantedLen) &&
                         (len == wantedLen || (unsigned char)v[wantedLen] <= ' '));
            }
            if ((size_t)(ve - v) != wantedLen || !EqualFolded(v, wanted, wantedLen))
                return 1;
        }
        if (!nl)
            break;
        p = nl + 1;
    }
    return same;
}

/* The check: each tic's first File line names a file; the names go into one table shared
 * by the threads, so that a file announced by several tics is read once. */
static int filesFd;
static _Atomic(const unsigned char*)* slots;
static size_t slotMask;
static const unsigned char** announced;
static atomic_size_t announcedCount;
static unsigned char* arenaBlock; /* the copies of the names, handed out in chunks */
static atomic_size_t arenaUsed;
static size_t arenaCap;
static unsigned char* fileBuffers;
static atomic_size_t nextFile;
static atomic_size_t filesRead;
static _Atomic uint64_t crcSum;
static pthread_barrier_t allAnnounced;

/* A thread's part of the names' copies, each as a length byte, the name and a NUL. */
struct Arena {
    unsigned char* next;
    unsigned char* end;
};

static void Announce(const char* data, size_t size, struct Arena* arena)
{
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* nl = memchr(p, '\n', (size_t)(end - p));
        const char* lineEnd = nl ? nl : end;
        if (lineEnd - p > 4 && p[4] == ' ' && EqualFolded(p, "File", 4)) {
            const char* v = p + 5;
            while (v < lineEnd && *v == ' ')
                ++v;
            const char* ve = v;
            while (ve < lineEnd && (unsigned char)*ve > ' ')
                ++ve;
            const size_t len = (size_t)(ve - v);
            if (len == 0 || len > 255)
                return;
            if ((size_t)(arena->end - arena->next) < len + 2) {
                const size_t at = atomic_fetch_add(&arenaUsed, kArenaChunk);
                if (at + kArenaChunk > arenaCap)
                    exit(1);
                arena->next = arenaBlock + at;
                arena->end = arena->next + kArenaChunk;
            }
            unsigned char* copy = arena->next;
            copy[0] = (unsigned char)len;
            memcpy(copy + 1, v, len);
            copy[len + 1] = 0;
            uint64_t hash = 14695981039346656037ull;
            for (size_t i = 0; i < len; ++i)
                hash = (hash ^ (unsigned char)v[i]) * 1099511628211ull;
            for (size_t i = hash & slotMask;; i = (i + 1) & slotMask) {
                const unsigned char* seen = atomic_load_explicit(&slots[i], memory_order_acquire);
                if (!seen && atomic_compare_exchange_strong(&slots[i], &seen, copy)) {
                    announced[atomic_fetch_add(&announcedCount, 1)] = copy;
                    arena->next += len + 2;
                    return;
                }
                if (seen[0] == len && memcmp(seen + 1, v, len) == 0)
                    return;
            }
        }
        if (!nl)
            break;
        p = nl + 1;
    }
}

/* Every announced file that is there, read whole and its CRC-32 taken. */
static void ReadFiles(unsigned char* buf)
{
    size_t count = 0;
    uint64_t sum = 0;
    const size_t total = atomic_load(&announcedCount);
    for (;;) {
        const size_t i = atomic_fetch_add(&nextFile, 1);
        if (i >= total)
            break;
        const int fd = openat(filesFd, (const char*)announced[i] + 1, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        uint32_t crc = 0;
        ssize_t n;
        /* A short read of a regular file is its end. */
        do {
            n = read(fd, buf, kFileBuffer);
            if (n > 0)
                crc = crc32_gzip_refl(crc, buf, (uint64_t)n);
        } while (n == kFileBuffer);
        close(fd);
        if (n >= 0) {
            ++count;
            sum += crc;
        }
    }
    atomic_fetch_add(&filesRead, count);
    atomic_fetch_add(&crcSum, sum);
}

static int Counts(int fd, char* buf, const char* name, struct Arena* arena)
{
    if (mode == kDate) {
        struct stat st;
        return fstatat(fd, name, &st, 0) == 0 && st.st_mtime >= after;
    }
    const int tic = openat(fd, name, O_RDONLY | O_CLOEXEC);
    if (tic < 0)
        return 0;
    const ssize_t n = read(tic, buf, kBuffer);
    close(tic);
    if (n < 0)
        return 0;
    if (mode == kCheck) {
        Announce(buf, (size_t)n, arena);
        return 1;
    }
    return !KeyDiffers(buf, (size_t)n);
}

static void* Work(void* arg)
{
    unshare(CLONE_FILES);
    char buf[kBuffer];
    struct Arena arena = {NULL, NULL};
    for (;;) {
        const size_t first = atomic_fetch_add(&nextIndex, kBatch);
        if (first >= nameCount)
            break;
        const size_t last = first + kBatch < nameCount ? first + kBatch : nameCount;
        size_t hits = 0;
        for (size_t i = first; i < last; ++i)
            hits += (size_t)Counts(dirFd, buf, pool + names[i], &arena);
        atomic_fetch_add(&found, hits);
    }
    if (mode == kCheck) {
        pthread_barrier_wait(&allAnnounced);
        ReadFiles(fileBuffers + (size_t)(intptr_t)arg * kFileBuffer);
    }
    return NULL;
}

static int CompareNames(const void* a, const void* b)
{
    const unsigned char* x = (const unsigned char*)pool + *(const uint32_t*)a;
    const unsigned char* y = (const unsigned char*)pool + *(const uint32_t*)b;
    for (;; ++x, ++y) {
        const int d = Fold(*x) - Fold(*y);
        if (d || !*x)
            return d;
    }
}

static int UsableCores(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return 1;
}

/* The start of 2026 in local time: a date stage of "after the year 2025". */
static time_t StartOf2026(void)
{
    struct tm tm = {0};
    tm.tm_year = 2026 - 1900;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

/* Room for the check: the table of names, and every thread's file buffer, page-aligned. */
static void PrepareCheck(int threads)
{
    size_t cap = 1024;
    while (cap < 2 * nameCount)
        cap *= 2;
    slots = calloc(cap, sizeof *slots);
    announced = calloc(nameCount + 1, sizeof *announced);
    slotMask = cap - 1;
    /* Reserved, not touched: only the pages the names fill are ever faulted in. */
    arenaCap = (nameCount + (size_t)threads) * 258 + (size_t)threads * kArenaChunk;
    arenaBlock = mmap(NULL, arenaCap, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    fileBuffers = aligned_alloc(4096, (size_t)threads * kFileBuffer);
    if (!slots || !announced || arenaBlock == MAP_FAILED || !fileBuffers)
        exit(1);
    pthread_barrier_init(&allAnnounced, NULL, (unsigned)threads);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: brindle_floor list DIR [--sort] | key DIR KEYWORD VALUE [-j N]"
                " | same DIR NAME [-j N] | date DIR [--after EPOCH] [-j N]"
                " | check DIR FILESDIR [-j N]\n");
        return 2;
    }
    int threads = UsableCores();
    int argi = 3;
    if (strcmp(argv[1], "key") == 0 && argc >= 5) {
        mode = kKey;
        keyword = argv[3];
        wanted = argv[4];
        argi = 5;
    } else if (strcmp(argv[1], "same") == 0 && argc >= 4) {
        mode = kSame;
        keyword = "File";
        wanted = argv[3];
        argi = 4;
    } else if (strcmp(argv[1], "date") == 0) {
        mode = kDate;
        after = StartOf2026();
    } else if (strcmp(argv[1], "check") == 0 && argc >= 4) {
        mode = kCheck;
        filesFd = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (filesFd < 0) {
            perror(argv[3]);
            return 1;
        }
        argi = 4;
    } else if (strcmp(argv[1], "list") == 0) {
        mode = kList;
    } else {
        fprintf(stderr, "brindle_floor: unknown mode %s\n", argv[1]);
        return 2;
    }
    int sort = 0;
    for (; argi < argc; ++argi) {
        if (strcmp(argv[argi], "--sort") == 0)
            sort = 1;
        else if (strcmp(argv[argi], "-j") == 0 && argi + 1 < argc)
            threads = atoi(argv[++argi]);
        else if (strcmp(argv[argi], "--after") == 0 && argi + 1 < argc)
            after = (time_t)atoll(argv[++argi]);
    }
    if (threads < 1)
        threads = 1;
    ReadDirectory(argv[2]);
    if (mode == kList) {
        if (sort)
            qsort(names, nameCount, sizeof *names, CompareNames);
        printf("%zu\n", nameCount);
        return 0;
    }
    if (keyword) {
        keywordLen = strlen(keyword);
        wantedLen = strlen(wanted);
    }
    if (mode == kCheck)
        PrepareCheck(threads);
    pthread_t* helpers = calloc((size_t)threads, sizeof *helpers);
    /* The main thread only waits: working beside the threads it starts, it shares its core
     * with the last of them until the scheduler moves one (on 2 cores 15% slower). */
    for (int t = 0; t < threads; ++t)
        pthread_create(&helpers[t], NULL, Work, (void*)(intptr_t)t);
    for (int t = 0; t < threads; ++t)
        pthread_join(helpers[t], NULL);
    if (mode == kCheck)
        printf("%zu %llu\n", (size_t)atomic_load(&filesRead),
               (unsigned long long)atomic_load(&crcSum));
    else
        printf("%zu\n", (size_t)atomic_load(&found));
    return 0;
}
