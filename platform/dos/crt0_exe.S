# Start-up of MORVANE.EXE. The loader enters with CS:IP and SS:SP from the MZ
# header: SS is the data segment (SP near its top, in the transient part), DS
# and ES hold the PSP. Sets DS = ES = SS, moves the installation's code and
# constants from behind the data, where the loader put them, to the transient
# part, where they were linked to run (last byte first: the two places may
# overlap), clears the zeroed data, records the segments and calls the C++
# start; its result is the exit code. Nothing here may lie in the moved part.

#include "platform/dos/startup.inc"

    .code16
    .section .text.startup_entry, "ax"
    .globl _start
_start:
    movw %ds, %bx                 # PSP segment
    movw %ss, %ax                 # data segment
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp              # C++ code addresses the stack through ESP

    std
    movw $__install_load_last, %si
    movw $__install_start_last, %di
    movw $__install_size, %cx
    rep movsb

    CLEAR_ZEROED_DATA

    movw %bx, dosPspSegment
    movw %ds, %ax
    movw %ax, %cs:doorDataSegment

    RUN_AND_EXIT

    .section .note.GNU-stack, "", @progbits
