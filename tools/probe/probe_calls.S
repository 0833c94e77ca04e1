# Issues any software interrupt with a register image in memory.
#
# void probeInterrupt(uint32_t number, DosRegisters* image)
# image: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14, flags 16 (in and out)
# The interrupt number is patched into the INT instruction; the call that
# follows the patch refetches the code.

    .code16
    .text
    .globl probeInterrupt
probeInterrupt:
    pushl %ebp
    movl %esp, %ebp
    pushal
    pushw %ds
    pushw %es

    movb 8(%ebp), %al
    movb %al, %cs:interruptNumber
    jmp 1f
1:
    movl 12(%ebp), %ebx
    pushl %ebx
    pushw 16(%ebx)
    popfw
    movw 0(%ebx), %ax
    movw 4(%ebx), %cx
    movw 6(%ebx), %dx
    movw 8(%ebx), %si
    movw 10(%ebx), %di
    movw 14(%ebx), %es
    pushw 12(%ebx)
    movw 2(%ebx), %bx
    popw %ds

    .byte 0xCD                          # INT imm8
interruptNumber:
    .byte 0x00

    pushfw
    pushl %ebx
    movl 6(%esp), %ebx
    movw %ax, %ss:0(%ebx)
    movw %cx, %ss:4(%ebx)
    movw %dx, %ss:6(%ebx)
    movw %si, %ss:8(%ebx)
    movw %di, %ss:10(%ebx)
    movw %ds, %ss:12(%ebx)
    movw %es, %ss:14(%ebx)
    popl %eax
    movw %ax, %ss:2(%ebx)
    popw %ax
    movw %ax, %ss:16(%ebx)
    addl $4, %esp

    popw %es
    popw %ds
    popal
    popl %ebp
    retl

    .section .note.GNU-stack, "", @progbits
