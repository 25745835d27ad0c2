/* brindle_floor: the least work a listing, a same-file search or a check of a tic directory
 * can do on this machine, as the reference bench/compare measures brindle-cli against.
 *
 *   brindle_floor list DIR [--sort]           one getdents64 pass (and a sort of the tics)
 *   brindle_floor key DIR KEYWORD VALUE [-j N] tics with no KEYWORD line of another value
 *   brindle_floor same DIR NAME [-j N]         tics whose first File line names NAME
 *   brindle_floor check DIR FILESDIR [-j N]    the files the tics announce, each read once
 *                                              and its CRC-32 taken (ISA-L); prints the
 *                                              number of files read and the sum of the CRCs
 *
 * After the one getdents64 pass, every tic is opened with openat, read with one read into
 * a buffer of the thread's, closed and scanned, on N threads (default: every usable core),
 * each with a descriptor table of its own so that their opens and closes do not contend
 * for one lock. It prints the number of tics found; nothing else is done: no sorting of
 * the result, no line pieces, no output of names. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <isa-l/crc.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

enum { kBatch = 64, kBuffer = 64 * 1024, kDirBuffer = 1 << 20, kFileBuffer = 256 * 1024 };

static char** names;
static size_t nameCount, nameCap;
static int dirFd;
static const char* keyword;
static size_t keywordLen;
static const char* wanted;
static size_t wantedLen;
static int sameMode;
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

static int IsTicName(const char* name)
{
    const size_t n = strlen(name);
    return n >= 4 && EqualFolded(name + n - 4, ".tic", 4);
}

static void AddName(const char* name)
{
    if (nameCount == nameCap) {
        nameCap = nameCap ? nameCap * 2 : 4096;
        names = realloc(names, nameCap * sizeof *names);
        if (!names)
            exit(1);
    }
    names[nameCount++] = strdup(name);
}

/* The one pass over the directory: the tics' names, and whether anything was there. */
static void ReadDirectory(const char* dir)
{
    dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        perror(dir);
        exit(1);
    }
    char* buf = malloc(kDirBuffer);
    for (;;) {
        const long n = syscall(SYS_getdents64, dirFd, buf, kDirBuffer);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            const struct linux_dirent64* e = (const struct linux_dirent64*)(buf + off);
            off += e->d_reclen;
            if (e->d_type != DT_DIR && IsTicName(e->d_name))
                AddName(e->d_name);
        }
    }
    free(buf);
}

/* Whether the tic in data is left out: a keyword line of another value (key), or no first
 * File line naming the wanted file (same). */
static int KeyDiffers(const char* data, size_t size)
{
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
            if (sameMode) {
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
    return sameMode;
}

/* The check: each tic's first File line names a file; the names go into one table shared
 * by the threads, so that a file announced by several tics is read once. */
static int checkMode;
static int filesFd;
static _Atomic(const unsigned char*)* slots;
static size_t slotMask;
static const unsigned char** announced;
static atomic_size_t announcedCount;
static atomic_size_t nextFile;
static atomic_size_t filesRead;
static _Atomic uint64_t crcSum;
static pthread_barrier_t allAnnounced;

/* A thread's store of names, each as a length byte, the name and a NUL. */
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
                arena->next = malloc(1 << 20);
                if (!arena->next)
                    exit(1);
                arena->end = arena->next + (1 << 20);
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
static void ReadFiles(void)
{
    unsigned char* buf = aligned_alloc(4096, kFileBuffer);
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
    free(buf);
    atomic_fetch_add(&filesRead, count);
    atomic_fetch_add(&crcSum, sum);
}

static void* Work(void* arg)
{
    (void)arg;
    unshare(CLONE_FILES);
    char* buf = malloc(kBuffer);
    struct Arena arena = {NULL, NULL};
    for (;;) {
        const size_t first = atomic_fetch_add(&nextIndex, kBatch);
        if (first >= nameCount)
            break;
        const size_t last = first + kBatch < nameCount ? first + kBatch : nameCount;
        size_t hits = 0;
        for (size_t i = first; i < last; ++i) {
            const int fd = openat(dirFd, names[i], O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            const ssize_t n = read(fd, buf, kBuffer);
            close(fd);
            if (n < 0)
                continue;
            if (checkMode)
                Announce(buf, (size_t)n, &arena);
            else if (!KeyDiffers(buf, (size_t)n))
                ++hits;
        }
        atomic_fetch_add(&found, hits);
    }
    free(buf);
    if (checkMode) {
        pthread_barrier_wait(&allAnnounced);
        ReadFiles();
    }
    return NULL;
}

static int CompareNames(const void* a, const void* b)
{
    const unsigned char* x = *(const unsigned char* const*)a;
    const unsigned char* y = *(const unsigned char* const*)b;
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

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: brindle_floor list DIR [--sort] | key DIR KEYWORD VALUE [-j N]"
                " | same DIR NAME [-j N] | check DIR FILESDIR [-j N]\n");
        return 2;
    }
    const char* mode = argv[1];
    int threads = UsableCores();
    int argi = 3;
    if (strcmp(mode, "key") == 0 && argc >= 5) {
        keyword = argv[3];
        wanted = argv[4];
        argi = 5;
    } else if (strcmp(mode, "same") == 0 && argc >= 4) {
        keyword = "File";
        wanted = argv[3];
        sameMode = 1;
        argi = 4;
    } else if (strcmp(mode, "check") == 0 && argc >= 4) {
        filesFd = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (filesFd < 0) {
            perror(argv[3]);
            return 1;
        }
        checkMode = 1;
        argi = 4;
    } else if (strcmp(mode, "list") != 0) {
        fprintf(stderr, "brindle_floor: unknown mode %s\n", mode);
        return 2;
    }
    int sort = 0;
    for (; argi < argc; ++argi) {
        if (strcmp(argv[argi], "--sort") == 0)
            sort = 1;
        else if (strcmp(argv[argi], "-j") == 0 && argi + 1 < argc)
            threads = atoi(argv[++argi]);
    }
    if (threads < 1)
        threads = 1;
    ReadDirectory(argv[2]);
    if (!keyword && !checkMode) {
        if (sort)
            qsort(names, nameCount, sizeof *names, CompareNames);
        printf("%zu\n", nameCount);
        return 0;
    }
    if (checkMode) {
        size_t cap = 1024;
        while (cap < 2 * nameCount)
            cap *= 2;
        slots = calloc(cap, sizeof *slots);
        announced = calloc(nameCount + 1, sizeof *announced);
        if (!slots || !announced)
            return 1;
        slotMask = cap - 1;
        pthread_barrier_init(&allAnnounced, NULL, (unsigned)threads);
    } else {
        keywordLen = strlen(keyword);
        wantedLen = strlen(wanted);
    }
    pthread_t* helpers = calloc((size_t)threads, sizeof *helpers);
    for (int t = 1; t < threads; ++t)
        pthread_create(&helpers[t], NULL, Work, NULL);
    Work(NULL);
    for (int t = 1; t < threads; ++t)
        pthread_join(helpers[t], NULL);
    if (checkMode)
        printf("%zu %llu\n", (size_t)atomic_load(&filesRead),
               (unsigned long long)atomic_load(&crcSum));
    else
        printf("%zu\n", (size_t)atomic_load(&found));
    return 0;
}
