# The INT 2Fh door. Everything that is not a redirector call (AH = 11h with a
# function number up to 2Eh) goes on to the previous handler with registers and
# flags untouched, decided before anything else happens. A redirector call is
# served on the private stack at the top of the resident data area: all 32-bit
# registers and the segment registers are saved there as an EntryFrame, the C++
# dispatcher decides, and the caller's stack and registers come back. An
# answered call returns with the flags of the caller's INT, changed only in the
# carry flag: the interrupt flag in particular comes back as the caller had it.
#
# The variables live in the code segment so that the pass-through path never
# needs a data segment.

    .code16
    .text

    .globl doorDataSegment
    .globl doorPreviousHandler
    .globl redirectorEntry

doorPreviousHandler:  .word 0, 0      # offset, segment
doorDataSegment:      .word 0
callerStackSegment:   .word 0
callerStackPointer:   .long 0
callerHandled:        .byte 0

    .set privateStackTop, 0x7FFE
    .set frameCallerFlags, 40
    .set frameRequestHandled, 42

redirectorEntry:
    pushfw                              # the caller's flags as they are on entry
    cmpb $0x11, %ah
    jne passOn
    cmpb $0x2E, %al
    ja passOn

    movw %ss, %cs:callerStackSegment
    movl %esp, %cs:callerStackPointer
    movw %cs:doorDataSegment, %ss
    movl $privateStackTop, %esp

    subl $4, %esp                       # callerFlags, requestHandled, reserved
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    pushal

    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %cs:callerStackSegment, %fs
    movzwl %cs:callerStackPointer, %ebx
    movw %fs:(%ebx), %ax                # the flags pushed at entry
    movw %ax, frameCallerFlags(%esp)
    movb $0, frameRequestHandled(%esp)

    cld
    movl %esp, %eax
    pushl %eax
    calll dispatchRequest
    addl $4, %esp

    movb frameRequestHandled(%esp), %al
    movb %al, %cs:callerHandled
    testb %al, %al
    jz 1f
    movw frameCallerFlags(%esp), %ax    # the request's carry ...
    andw $1, %ax
    movw %cs:callerStackSegment, %fs
    movzwl %cs:callerStackPointer, %ebx
    andw $0xFFFE, %fs:6(%ebx)           # ... into the flags image the INT pushed
    orw %ax, %fs:6(%ebx)
1:
    popal
    popw %gs
    popw %fs
    popw %es
    popw %ds
    movw %cs:callerStackSegment, %ss
    movl %cs:callerStackPointer, %esp

    cmpb $0, %cs:callerHandled
    je passOn
    popfw                               # the entry flags, dropped
    iretw                               # the caller's flags with the request's carry

passOn:
    popfw
    ljmp *%cs:doorPreviousHandler

    .section .note.GNU-stack, "", @progbits
