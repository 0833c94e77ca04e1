/* MORVANE.EXE: a code segment, then the data segment.
 *
 * Both segments start at offset 0 of their own segment register (CS and
 * DS = ES = SS). The first 32 KB of the data segment is the resident data
 * area: initialised data, zeroed data, the heap, and the private stack that
 * starts at 7FFEh and grows down. Beyond 8000h lies the transient part, given
 * back to DOS when the program stays resident: data only the installer uses,
 * and the start-up stack at the top of the segment.
 *
 * The MZ writer lays the image out as .text, padding to a paragraph, .data;
 * .bss and .transient take no room in the file.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

residentAreaSize   = 0x8000;
privateStackSize   = 0x1000;
transientAreaStart = 0x8000;
startupStackSize   = 0x2000;

SECTIONS
{
    .text 0 : AT(0)
    {
        KEEP(*(.text.startup_entry))
        *(.text .text.*)
    }
    ASSERT(SIZEOF(.text) <= 0xFFF0, "code segment over 64 KB")

    .data 0 : AT(ALIGN(SIZEOF(.text), 16))
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        *(morvane_state)
    }

    .bss (NOLOAD) : ALIGN(4)
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }

    __heap_start = ALIGN(16);
    __heap_end = residentAreaSize - privateStackSize;
    ASSERT(__heap_start + 0x1800 <= __heap_end, "resident data leaves less than 6 KB of heap")

    .transient transientAreaStart (NOLOAD) :
    {
        *(.transient .transient.*)
    }
    ASSERT(. <= 0x10000 - startupStackSize, "transient data leaves no room for the start-up stack")

    /* Nothing runs static constructors: every global must be constant-initialised. */
    .init_array (NOLOAD) : { *(.init_array .init_array.* .ctors .ctors.* .fini_array .fini_array.* .dtors .dtors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor at start-up; make it constant-initialised")

    /* Sections of dynamic linking; a real-mode program has none of them. */
    .dynamic_leftovers (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .plt .rel.* .rela.*) }
    ASSERT(SIZEOF(.dynamic_leftovers) == 0, "the program needs dynamic linking sections")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
