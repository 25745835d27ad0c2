/* brindle_floor: the least work a listing or a same-file search of a tic directory can do
 * on this machine, as the reference bench/compare measures brindle-cli against.
 *
 *   brindle_floor list DIR [--sort]           one getdents64 pass (and a sort of the tics)
 *   brindle_floor key DIR KEYWORD VALUE [-j N] tics with no KEYWORD line of another value
 *   brindle_floor same DIR NAME [-j N]         tics whose first File line names NAME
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
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

enum { kBatch = 64, kBuffer = 64 * 1024, kDirBuffer = 1 << 20 };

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

static void* Work(void* arg)
{
    (void)arg;
    unshare(CLONE_FILES);
    char* buf = malloc(kBuffer);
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
            if (n >= 0 && !KeyDiffers(buf, (size_t)n))
                ++hits;
        }
        atomic_fetch_add(&found, hits);
    }
    free(buf);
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
        fprintf(stderr, "usage: brindle_floor list DIR [--sort] | key DIR KEYWORD VALUE [-j N]"
                        " | same DIR NAME [-j N]\n");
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
    if (!keyword) {
        if (sort)
            qsort(names, nameCount, sizeof *names, CompareNames);
        printf("%zu\n", nameCount);
        return 0;
    }
    keywordLen = strlen(keyword);
    wantedLen = strlen(wanted);
    pthread_t* helpers = calloc((size_t)threads, sizeof *helpers);
    for (int t = 1; t < threads; ++t)
        pthread_create(&helpers[t], NULL, Work, NULL);
    Work(NULL);
    for (int t = 1; t < threads; ++t)
        pthread_join(helpers[t], NULL);
    printf("%zu\n", (size_t)atomic_load(&found));
    return 0;
}
