/* A .COM program: one segment for code, data and stack, loaded at 100h.
 * Linked as ELF, then copied out as the flat file DOS loads. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text :
    {
        KEEP(*(.text.startup_entry))
        *(.text .text.*)
        *(.install_text)
    }
    .data :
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
    __heap_end = 0xE000;
    ASSERT(__heap_start + 0x1000 <= __heap_end, "program too large for a .COM")

    /* Nothing runs static constructors: every global must be constant-initialised. */
    .init_array (NOLOAD) : { *(.init_array .init_array.* .ctors .ctors.* .fini_array .fini_array.* .dtors .dtors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor at start-up; make it constant-initialised")

    /* Sections of dynamic linking; a real-mode program has none of them. */
    .dynamic_leftovers (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .plt .rel.* .rela.*) }
    ASSERT(SIZEOF(.dynamic_leftovers) == 0, "the program needs dynamic linking sections")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
