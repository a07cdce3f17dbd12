/* Loads a VST3 module the way a host starts to: dlopen, ModuleEntry, GetPluginFactory, and lists
   the factory's classes. Plain C, so it runs on a machine with no C++ runtime of its own.
       vst3_probe MODULE.so   prints one line per class; fails unless there are three */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

/* The VST3 SDK's PClassInfo and the order of IPluginFactory's virtual functions (FUnknown's three,
   then getFactoryInfo, countClasses, getClassInfo), as its C++ headers lay them out. */
typedef struct
{
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
} ClassInfo;

typedef void** Factory;
typedef int32_t (*CountClasses) (Factory);
typedef int32_t (*GetClassInfo) (Factory, int32_t, ClassInfo*);
typedef uint32_t (*Release) (Factory);

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: vst3_probe MODULE.so\n");
        return 2;
    }

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
    {
        fprintf (stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }

    int (*moduleEntry) (void*) = (int (*) (void*)) dlsym (module, "ModuleEntry");
    int (*moduleExit) (void) = (int (*) (void)) dlsym (module, "ModuleExit");
    Factory (*getPluginFactory) (void) = (Factory (*) (void)) dlsym (module, "GetPluginFactory");
    if (moduleEntry == NULL || moduleExit == NULL || getPluginFactory == NULL)
    {
        fprintf (stderr, "the module lacks ModuleEntry, ModuleExit or GetPluginFactory\n");
        return 1;
    }
    if (! moduleEntry (module))
    {
        fprintf (stderr, "ModuleEntry failed\n");
        return 1;
    }

    Factory factory = getPluginFactory();
    if (factory == NULL)
    {
        fprintf (stderr, "GetPluginFactory returned no factory\n");
        return 1;
    }

    void** functions = *(void***) factory;
    int32_t count = ((CountClasses) functions[4]) (factory);
    for (int32_t i = 0; i < count; ++i)
    {
        ClassInfo info = { { 0 }, 0, { 0 }, { 0 } };
        if (((GetClassInfo) functions[5]) (factory, i, &info) != 0)
        {
            fprintf (stderr, "getClassInfo (%d) failed\n", i);
            return 1;
        }
        printf ("class %d: %.64s (%.32s)\n", i, info.name, info.category);
    }

    ((Release) functions[2]) (factory);
    moduleExit();
    dlclose (module);

    if (count != 3)
    {
        fprintf (stderr, "expected 3 classes (processor, controller, compatibility), found %d\n", count);
        return 1;
    }
    return 0;
}
