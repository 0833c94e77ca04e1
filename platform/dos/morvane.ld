/* MORVANE.EXE: a code segment, then the data segment.
 *
 * Both segments start at offset 0 of their own segment register (CS and
 * DS = ES = SS). The first 32 KB of the data segment is the resident data
 * area: initialised data, zeroed data (the sector cache's bytes), the heap,
 * and the private stack that starts at 7FFEh and grows down. Beyond 8000h
 * lies the transient part, given back to DOS when the program stays
 * resident: the code and constants only the installation uses, data only
 * the installer uses, and the start-up stack at the top of the segment.
 *
 * The installation's code runs in the code segment too, at the offset where
 * the transient part lies (code paragraphs + 8000h), reached with near calls;
 * it calls resident code freely, but resident code must never reach it
 * (mzlink refuses a program whose resident sections refer to it). Which code
 * is the installation's is said by object file name, so the files may live
 * in any folder.
 *
 * The MZ writer lays the image out as .text, padding to a paragraph, .data,
 * padding to a paragraph, .data_area_text (resident code kept in the data
 * area), padding to a paragraph, .install_text, .install_rodata; the
 * start-up code moves the last two to 8000h before it clears .bss.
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
        __startup_entry_end = .;
        *(EXCLUDE_FILE(*/installer.cpp.o */drive_assignment.cpp.o */discovery.cpp.o */mount.cpp.o */free_space.cpp.o */install_redirector.cpp.o */format.cpp.o */dos_services.cpp.o */startup_exe.cpp.o */conversions.cpp.o */path_memo.cpp.o) .text EXCLUDE_FILE(*/installer.cpp.o */drive_assignment.cpp.o */discovery.cpp.o */mount.cpp.o */free_space.cpp.o */install_redirector.cpp.o */format.cpp.o */dos_services.cpp.o */startup_exe.cpp.o */conversions.cpp.o */path_memo.cpp.o) .text.*)
    }
    ASSERT(SIZEOF(.text) <= 0xFFF0, "code segment over 64 KB")

    .data 0 : AT(ALIGN(SIZEOF(.text), 16))
    {
        *(EXCLUDE_FILE(*/installer.cpp.o */drive_assignment.cpp.o */discovery.cpp.o */mount.cpp.o */free_space.cpp.o */install_redirector.cpp.o */format.cpp.o */dos_services.cpp.o */startup_exe.cpp.o) .rodata EXCLUDE_FILE(*/installer.cpp.o */drive_assignment.cpp.o */discovery.cpp.o */mount.cpp.o */free_space.cpp.o */install_redirector.cpp.o */format.cpp.o */dos_services.cpp.o */startup_exe.cpp.o) .rodata.*)
        *(.data .data.*)
        *(morvane_state)
    }

    /* Resident code that lives in the resident data area, right behind the
     * data: the area stays resident anyway, and its heap has room to spare,
     * so code here does not add to the resident size as code before the
     * data segment does. It runs in the code segment at the offset where it
     * lies (code bytes + its data-segment offset) and is loaded with the
     * data. Chosen by object file name. */
    residentCodeBytes = ALIGN(SIZEOF(.text), 16);
    __data_area_code = ALIGN(SIZEOF(.data), 16);   /* its data-segment offset */
    .data_area_text (residentCodeBytes + __data_area_code) : AT(LOADADDR(.data) + __data_area_code)
    {
        */conversions.cpp.o(.text .text.*)
        */path_memo.cpp.o(.text .text.*)
    }
    __data_area_code_end = __data_area_code + SIZEOF(.data_area_text);

    .bss (ALIGN(__data_area_code_end, 4)) (NOLOAD) :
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

    /* The installation's code at its code-segment offset, its constants
     * at their data-segment offset; both loaded behind the resident code of
     * the data area. */
    .install_text (residentCodeBytes + transientAreaStart) : AT(residentCodeBytes + ALIGN(__data_area_code_end, 16))
    {
        *(.text .text.*)
        *(.install_text)
    }
    .install_rodata (transientAreaStart + ALIGN(SIZEOF(.install_text), 16)) :
        AT(LOADADDR(.install_text) + ALIGN(SIZEOF(.install_text), 16))
    {
        *(.rodata .rodata.*)
    }
    ASSERT(residentCodeBytes + transientAreaStart + SIZEOF(.install_text) <= 0x10000,
           "installation code past the end of the code segment")
    __install_start = transientAreaStart;            /* where it runs, in the data segment */
    __install_load = ALIGN(__data_area_code_end, 16);  /* where the loader puts it */
    __install_size = ALIGN(SIZEOF(.install_text), 16) + SIZEOF(.install_rodata);
    __install_load_last = __install_load + __install_size - 1;
    __install_start_last = __install_start + __install_size - 1;

    .transient (transientAreaStart + ALIGN(__install_size, 16)) (NOLOAD) :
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
