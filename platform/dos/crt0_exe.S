# Start-up of MORVANE.EXE. The loader enters with CS:IP and SS:SP from the MZ
# header: SS is the data segment (SP near its top, in the transient part), DS
# and ES hold the PSP. Sets DS = ES = SS, clears the zeroed data, records the
# segments and calls the C++ start; its result is the exit code.

    .code16
    .section .text.startup_entry, "ax"
    .globl _start
_start:
    movw %ds, %bx                 # PSP segment
    movw %ss, %ax                 # data segment
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp              # C++ code addresses the stack through ESP

    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movw %bx, dosPspSegment
    movw %ds, %ax
    movw %ax, %cs:doorDataSegment

    calll dosProgramStart
    movb $0x4C, %ah
    int $0x21

    .section .note.GNU-stack, "", @progbits
