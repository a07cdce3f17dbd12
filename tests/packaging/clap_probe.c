/* Plays a CLAP module the way a host exports through it: dlopen, clap_entry, the factory, one
   instance with the render extension set to offline, the settings as parameter events in the first
   block, two seconds of a built-in signal at 48 kHz in blocks of 512, written as a 32-bit float WAV.
   Plain C, so it runs on a machine with no C++ runtime of its own.
       clap_probe MODULE.clap OUT.wav   prints the plug-in's ID; fails unless it plays */
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { rate = 48000, block = 512, frames = 2 * rate };

/* "clap.render" as CLAP's documentation publishes it (Debian's CLAP 1.1.1 headers lack it). */
typedef struct
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t*);
    bool (*set) (const clap_plugin_t*, int32_t mode);
} render_extension;

static float output[2][frames];
static clap_event_param_value_t settings[4];

static clap_id parameter_id (const char* key) /* the 31-based hash of the parameter's ID */
{
    uint32_t hash = 0;
    for (; *key != 0; ++key)
        hash = 31u * hash + (uint32_t) (unsigned char) *key;
    return hash & 0x7fffffffu;
}

static uint32_t settings_size (const clap_input_events_t* list) { return list->ctx != NULL ? 4 : 0; }
static const clap_event_header_t* settings_get (const clap_input_events_t* list, uint32_t i)
{
    (void) list;
    return &settings[i].header;
}
static bool push_nothing (const clap_output_events_t* list, const clap_event_header_t* e)
{
    (void) list;
    (void) e;
    return true;
}
static const void* no_extension (const clap_host_t* host, const char* id)
{
    (void) host;
    (void) id;
    return NULL;
}
static void no_request (const clap_host_t* host) { (void) host; }

static void put32 (FILE* f, uint32_t v) { fwrite (&v, 4, 1, f); }
static void put16 (FILE* f, uint16_t v) { fwrite (&v, 2, 1, f); }

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: clap_probe MODULE.clap OUT.wav\n");
        return 2;
    }

    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
    {
        fprintf (stderr, "clap_probe: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }

    const clap_plugin_entry_t* entry = (const clap_plugin_entry_t*) dlsym (module, "clap_entry");
    if (entry == NULL || ! entry->init (argv[1]))
    {
        fprintf (stderr, "clap_probe: %s has no CLAP entry that starts\n", argv[1]);
        return 1;
    }

    const clap_plugin_factory_t* factory = (const clap_plugin_factory_t*) entry->get_factory (CLAP_PLUGIN_FACTORY_ID);
    const clap_plugin_descriptor_t* descriptor = factory != NULL ? factory->get_plugin_descriptor (factory, 0) : NULL;
    if (descriptor == NULL)
    {
        fprintf (stderr, "clap_probe: no plug-in in %s\n", argv[1]);
        return 1;
    }
    printf ("%s %s %s\n", descriptor->id, descriptor->name, descriptor->version);

    clap_host_t host = { CLAP_VERSION_INIT, NULL, "clap_probe", "", "", "1",
                         no_extension, no_request, no_request, no_request };
    const clap_plugin_t* plugin = factory->create_plugin (factory, &host, descriptor->id);
    if (plugin == NULL || ! plugin->init (plugin))
    {
        fprintf (stderr, "clap_probe: the plug-in would not initialise\n");
        return 1;
    }

    const render_extension* render = (const render_extension*) plugin->get_extension (plugin, "clap.render");
    if (render == NULL || ! render->set (plugin, 1))
    {
        fprintf (stderr, "clap_probe: the plug-in cannot render offline\n");
        return 1;
    }

    if (! plugin->activate (plugin, rate, 1, block) || ! plugin->start_processing (plugin))
    {
        fprintf (stderr, "clap_probe: the plug-in would not start\n");
        return 1;
    }

    /* The settings the LV2 render of the release test uses. */
    const char* keys[4] = { "space", "reverb", "lofi", "predelay" };
    const double values[4] = { 26, 70, 30, 35 };
    for (int i = 0; i < 4; ++i)
    {
        clap_event_param_value_t* e = &settings[i];
        memset (e, 0, sizeof (*e));
        e->header.size = sizeof (*e);
        e->header.space_id = CLAP_CORE_EVENT_SPACE_ID;
        e->header.type = CLAP_EVENT_PARAM_VALUE;
        e->param_id = parameter_id (keys[i]);
        e->note_id = -1;
        e->port_index = e->channel = e->key = -1;
        e->value = values[i];
    }

    /* A noise burst from a fixed seed and a decaying chord. */
    uint32_t seed = 21;
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double) i / rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = i < rate / 20 ? 0.3 * ((double) (seed >> 8) / 8388608.0 - 1.0) : 0.0;
        const double chord = t > 0.5 ? 0.15 * exp (-4 * t) * (sin (2 * M_PI * 220 * t) + sin (2 * M_PI * 277.2 * t) + sin (2 * M_PI * 329.6 * t)) : 0.0;
        output[0][i] = (float) (noise + chord);
        output[1][i] = (float) (0.8 * noise + chord);
    }

    for (int start = 0; start < frames; start += block)
    {
        float* channels[2] = { output[0] + start, output[1] + start };
        clap_audio_buffer_t audio = { channels, NULL, 2, 0, 0 };
        clap_input_events_t in = { start == 0 ? (void*) 1 : NULL, settings_size, settings_get };
        clap_output_events_t out = { NULL, push_nothing };
        clap_process_t process = { -1, block, NULL, &audio, &audio, 1, 1, &in, &out };

        if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
        {
            fprintf (stderr, "clap_probe: the plug-in failed to process\n");
            return 1;
        }
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    entry->deinit();

    FILE* f = fopen (argv[2], "wb");
    if (f == NULL)
    {
        fprintf (stderr, "clap_probe: cannot write %s\n", argv[2]);
        return 1;
    }
    const uint32_t bytes = (uint32_t) (frames * 2 * sizeof (float));
    fwrite ("RIFF", 1, 4, f);
    put32 (f, 36 + bytes);
    fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 16);
    put16 (f, 3); /* IEEE float */
    put16 (f, 2);
    put32 (f, rate);
    put32 (f, rate * 2 * (uint32_t) sizeof (float));
    put16 (f, 2 * sizeof (float));
    put16 (f, 32);
    fwrite ("data", 1, 4, f);
    put32 (f, bytes);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            fwrite (&output[ch][i], sizeof (float), 1, f);
    return fclose (f) == 0 ? 0 : 1;
}
