/* A host of release 1.0.0 that builds its own table of the causes from SKControlCauses.h, as that
 * release's header offered it (X(number, NAME, SYSTEM, meaning)), lists it, and names a failure of
 * the library through it. Kept as such a host wrote it: it must build against every 1.x header. */
#include <SKControl.h>
#include <SKControlCauses.h>

#include <stdio.h>

struct CauseRow {
    int number;
    const char *name;
    int hresult;
    const char *meaning;
};

#define CAUSE_ROW(number, name, system, meaning) \
    {number, #name, SKCONTROL_CAUSE_SYSTEM_##system == SKCONTROL_CAUSE_SYSTEM_HRESULT, meaning},
static const struct CauseRow causes[] = {SKCONTROL_CAUSES(CAUSE_ROW)};
#undef CAUSE_ROW

static const char *NameOf(int cause)
{
    size_t i;
    for (i = 0; i < sizeof causes / sizeof causes[0]; ++i)
        if (causes[i].number == cause)
            return causes[i].name;
    return "UNKNOWN";
}

int main(void)
{
    unsigned int version = 0;
    int cause = 0;
    size_t i;

    if (SKControlGetVersion(&version) != 0)
        return 1;
    printf("SKControl.dll %u.%u.%u, header %s\n", version >> 16, (version >> 8) & 0xFF, version & 0xFF,
           SKCONTROL_VERSION);
    for (i = 0; i < sizeof causes / sizeof causes[0]; ++i)
        printf("%d %s %s: %s\n", causes[i].number, causes[i].name, causes[i].hresult ? "HRESULT" : "WIN32",
               causes[i].meaning);
    /* No control object yet: the call fails, and the table names why. */
    if (SKControlStart() == 0)
        return 1;
    if (SKControlGetLastFailure(&cause, NULL, NULL, 0) != 0)
        return 1;
    printf("SKControlStart failed: %s\n", NameOf(cause));
    return 0;
}
