# Start-up of a .COM program: CS = DS = ES = SS = the PSP, SP at the top of the
# segment. Clears the zeroed data and calls the C++ start; its result is the
# exit code.

    .code16
    .section .text.startup_entry, "ax"
    .globl _start
_start:
    movzwl %sp, %esp
    cld
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movw %cs, %ax
    movw %ax, dosPspSegment

    calll dosProgramStart
    movb $0x4C, %ah
    int $0x21

    .section .note.GNU-stack, "", @progbits
