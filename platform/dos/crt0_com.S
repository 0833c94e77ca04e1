# Start-up of a .COM program: CS = DS = ES = SS = the PSP, SP at the top of the
# segment. Clears the zeroed data and calls the C++ start; its result is the
# exit code.

#include "platform/dos/startup.inc"

    .code16
    .section .text.startup_entry, "ax"
    .globl _start
_start:
    movzwl %sp, %esp
    CLEAR_ZEROED_DATA

    movw %cs, %ax
    movw %ax, dosPspSegment

    RUN_AND_EXIT

    .section .note.GNU-stack, "", @progbits
