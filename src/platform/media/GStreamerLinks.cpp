// GStreamer and the libraries it brings are loaded when the first movie or sound plays (on the
// media worker that starts GStreamer), not with the program: loaded with every start they cost
// the window's thread a few milliseconds before the program's first line ran.
//
// Each GStreamer function the media code calls is defined here as one jump through a slot of
// its own. A slot first leads to the loading: the libraries are opened, every slot is set to
// its function, and the call goes on to it with its arguments as they were. Without the
// libraries the slots lead to a function that gives 0, so GStreamer's start says it cannot
// start (the players then say why nothing plays) and no other function of it is reached.
//
// A GStreamer function added to the media code that is not listed here fails the program's
// link as an undefined name: list it below.

#if defined(MNEMORA_GST_LATE)

#include <cstdio>
#include <mutex>

#include <dlfcn.h>

#define MNEMORA_GST_FUNCTIONS(X)                                                                  \
    X(gst_app_sink_get_type)                                                                     \
    X(gst_app_sink_pull_preroll)                                                                 \
    X(gst_app_sink_pull_sample)                                                                  \
    X(gst_app_sink_set_callbacks)                                                                \
    X(gst_base_transform_get_type)                                                               \
    X(gst_base_transform_set_passthrough)                                                        \
    X(gst_bin_add_many)                                                                          \
    X(gst_bin_get_by_name)                                                                       \
    X(gst_bin_get_type)                                                                          \
    X(gst_bin_iterate_recurse)                                                                   \
    X(gst_bin_new)                                                                               \
    X(gst_bus_set_sync_handler)                                                                  \
    X(gst_caps_from_string)                                                                      \
    X(gst_caps_get_size)                                                                         \
    X(gst_caps_get_structure)                                                                    \
    X(gst_caps_new_simple)                                                                       \
    X(gst_clock_get_time)                                                                        \
    X(gst_core_error_quark)                                                                      \
    X(gst_element_add_pad)                                                                       \
    X(gst_element_factory_get_metadata)                                                          \
    X(gst_element_factory_make)                                                                  \
    X(gst_element_get_base_time)                                                                 \
    X(gst_element_get_bus)                                                                       \
    X(gst_element_get_clock)                                                                     \
    X(gst_element_get_factory)                                                                   \
    X(gst_element_get_state)                                                                     \
    X(gst_element_get_static_pad)                                                                \
    X(gst_element_get_type)                                                                      \
    X(gst_element_iterate_pads)                                                                  \
    X(gst_element_link)                                                                          \
    X(gst_element_post_message)                                                                  \
    X(gst_element_query_duration)                                                                \
    X(gst_element_query_position)                                                                \
    X(gst_element_seek_simple)                                                                   \
    X(gst_element_set_locked_state)                                                              \
    X(gst_element_set_state)                                                                     \
    X(gst_element_sync_state_with_parent)                                                        \
    X(gst_event_get_seqnum)                                                                      \
    X(gst_event_parse_caps)                                                                      \
    X(gst_event_parse_segment)                                                                   \
    X(gst_fraction_get_type)                                                                     \
    X(gst_ghost_pad_new)                                                                         \
    X(gst_init_check)                                                                            \
    X(gst_int_range_get_type)                                                                    \
    X(gst_is_missing_plugin_message)                                                             \
    X(gst_iterator_free)                                                                         \
    X(gst_iterator_next)                                                                         \
    X(gst_iterator_resync)                                                                       \
    X(gst_message_new_eos)                                                                       \
    X(gst_message_parse_error)                                                                   \
    X(gst_message_parse_state_changed)                                                           \
    X(gst_message_parse_stream_status)                                                           \
    X(gst_message_set_seqnum)                                                                    \
    X(gst_mini_object_unref)                                                                     \
    X(gst_missing_plugin_message_get_description)                                                \
    X(gst_object_get_type)                                                                       \
    X(gst_object_has_as_ancestor)                                                                \
    X(gst_object_ref)                                                                            \
    X(gst_object_ref_sink)                                                                       \
    X(gst_object_unref)                                                                          \
    X(gst_pad_add_probe)                                                                         \
    X(gst_pad_get_parent_element)                                                                \
    X(gst_pad_get_sticky_event)                                                                  \
    X(gst_pad_get_type)                                                                          \
    X(gst_pad_remove_probe)                                                                      \
    X(gst_parse_bin_from_description)                                                            \
    X(gst_pb_utils_init)                                                                         \
    X(gst_resource_error_quark)                                                                  \
    X(gst_sample_get_buffer)                                                                     \
    X(gst_sample_get_caps)                                                                       \
    X(gst_sample_get_segment)                                                                    \
    X(gst_segment_to_running_time)                                                               \
    X(gst_segment_to_stream_time)                                                                \
    X(gst_stream_error_quark)                                                                    \
    X(gst_structure_get_int)                                                                     \
    X(gst_task_get_state)                                                                        \
    X(gst_task_get_type)                                                                         \
    X(gst_util_set_object_arg)                                                                   \
    X(gst_video_frame_map)                                                                       \
    X(gst_video_frame_unmap)                                                                     \
    X(gst_video_info_from_caps)

// Each function: its name jumps through its slot; the slot first holds the way to the loading,
// which finds the slot again through r11 (a register no call passes anything in).
#define MNEMORA_GST_STUB(name)                                                                    \
    ".pushsection .data\n"                                                                       \
    ".balign 8\n"                                                                                \
    ".globl mnemora_gst_slot_" #name "\n"                                                        \
    ".hidden mnemora_gst_slot_" #name "\n"                                                       \
    "mnemora_gst_slot_" #name ": .quad mnemora_gst_first_" #name "\n"                             \
    ".popsection\n"                                                                              \
    ".pushsection .text\n"                                                                       \
    ".globl " #name "\n"                                                                         \
    ".type " #name ", @function\n"                                                               \
    #name ": jmp *mnemora_gst_slot_" #name "(%rip)\n"                                             \
    "mnemora_gst_first_" #name ":\n"                                                              \
    "  lea mnemora_gst_slot_" #name "(%rip), %r11\n"                                              \
    "  jmp mnemora_gst_first_call\n"                                                             \
    ".popsection\n"

// The first call of any of them: every register a call may pass an argument in is kept
// (rdi, rsi, rdx, rcx, r8, r9, rax for a variadic call's count, xmm0-7), the libraries are
// loaded, and the call goes on through the slot, now set.
asm(MNEMORA_GST_FUNCTIONS(MNEMORA_GST_STUB)
    ".pushsection .text\n"
    "mnemora_gst_first_call:\n"
    "  push %rbp\n"
    "  mov %rsp, %rbp\n"
    "  push %r11\n"
    "  push %rdi\n"
    "  push %rsi\n"
    "  push %rdx\n"
    "  push %rcx\n"
    "  push %r8\n"
    "  push %r9\n"
    "  push %rax\n"
    "  sub $128, %rsp\n"
    "  and $-16, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n"
    "  movdqu %xmm1, 16(%rsp)\n"
    "  movdqu %xmm2, 32(%rsp)\n"
    "  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n"
    "  movdqu %xmm5, 80(%rsp)\n"
    "  movdqu %xmm6, 96(%rsp)\n"
    "  movdqu %xmm7, 112(%rsp)\n"
    "  call mnemora_gst_load\n"
    "  movdqu 0(%rsp), %xmm0\n"
    "  movdqu 16(%rsp), %xmm1\n"
    "  movdqu 32(%rsp), %xmm2\n"
    "  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n"
    "  movdqu 80(%rsp), %xmm5\n"
    "  movdqu 96(%rsp), %xmm6\n"
    "  movdqu 112(%rsp), %xmm7\n"
    "  lea -64(%rbp), %rsp\n"
    "  pop %rax\n"
    "  pop %r9\n"
    "  pop %r8\n"
    "  pop %rcx\n"
    "  pop %rdx\n"
    "  pop %rsi\n"
    "  pop %rdi\n"
    "  pop %r11\n"
    "  pop %rbp\n"
    "  jmp *(%r11)\n"
    // What every slot leads to when the libraries cannot be had: 0 (false, no object).
    ".globl mnemora_gst_none\n"
    ".hidden mnemora_gst_none\n"
    "mnemora_gst_none:\n"
    "  xor %eax, %eax\n"
    "  ret\n"
    ".popsection\n");

#define MNEMORA_GST_SLOT_DECL(name) extern "C" void *mnemora_gst_slot_##name;
MNEMORA_GST_FUNCTIONS(MNEMORA_GST_SLOT_DECL)
#undef MNEMORA_GST_SLOT_DECL

extern "C" void mnemora_gst_none();

namespace {

struct Slot
{
    const char *name;
    void **slot;
};

#define MNEMORA_GST_SLOT_ENTRY(name) {#name, &mnemora_gst_slot_##name},
const Slot slots[] = {MNEMORA_GST_FUNCTIONS(MNEMORA_GST_SLOT_ENTRY)};
#undef MNEMORA_GST_SLOT_ENTRY

// In the order they need one another.
const char *const libraries[] = {"libgstreamer-1.0.so.0", "libgstbase-1.0.so.0", "libgstaudio-1.0.so.0",
                                 "libgstvideo-1.0.so.0",  "libgstapp-1.0.so.0",  "libgstpbutils-1.0.so.0"};

void load()
{
    void *handles[sizeof(libraries) / sizeof(libraries[0])] = {};
    const char *missing = nullptr;
    for (std::size_t i = 0; i < sizeof(libraries) / sizeof(libraries[0]) && !missing; ++i) {
        handles[i] = dlopen(libraries[i], RTLD_NOW | RTLD_GLOBAL);
        if (!handles[i])
            missing = libraries[i];
    }
    // Each name is looked up in the libraries themselves, never in the program (where these
    // very stubs bear it).
    void *found[sizeof(slots) / sizeof(slots[0])] = {};
    for (std::size_t s = 0; s < sizeof(slots) / sizeof(slots[0]) && !missing; ++s) {
        for (void *handle : handles) {
            if ((found[s] = dlsym(handle, slots[s].name)))
                break;
        }
        if (!found[s])
            missing = slots[s].name;
    }
    if (missing)
        std::fprintf(stderr, "GStreamer cannot be loaded (%s is missing): movies and sounds cannot be played.\n",
                     missing);
    for (std::size_t s = 0; s < sizeof(slots) / sizeof(slots[0]); ++s) {
        void *target = missing ? reinterpret_cast<void *>(&mnemora_gst_none) : found[s];
        __atomic_store_n(slots[s].slot, target, __ATOMIC_RELEASE);
    }
}

} // namespace

extern "C" __attribute__((visibility("hidden"))) void mnemora_gst_load()
{
    static std::once_flag once;
    std::call_once(once, load);
}

#endif
