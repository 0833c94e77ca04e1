# Issues any software interrupt with a register image in memory.
#
# void probeInterrupt(uint32_t number, ProbeRegisters* image)
# image (in and out): eax 0, ebx 4, ecx 8, edx 12, esi 16, edi 20, ebp 24,
#                     ds 28, es 30, fs 32, gs 34, flags 36
# The interrupt number is patched into the INT instruction; the jump that
# follows the patch makes the processor fetch the changed code.

    .code16
    .text
    .globl probeInterrupt
probeInterrupt:
    pushl %ebp
    movl %esp, %ebp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs

    movb 8(%ebp), %al
    movb %al, %cs:interruptNumber
    jmp 1f
1:
    movl 12(%ebp), %ebx
    pushl %ebx                          # the image, found again after the call
    pushw 36(%ebx)
    popfw
    movl 0(%ebx), %eax
    movl 8(%ebx), %ecx
    movl 12(%ebx), %edx
    movl 16(%ebx), %esi
    movl 20(%ebx), %edi
    movw 30(%ebx), %es
    movw 32(%ebx), %fs
    movw 34(%ebx), %gs
    movl 24(%ebx), %ebp
    pushw 28(%ebx)
    movl 4(%ebx), %ebx
    popw %ds

    .byte 0xCD                          # INT imm8
interruptNumber:
    .byte 0x00

    pushfw
    pushl %ebx
    movl 6(%esp), %ebx                  # the image
    movl %eax, %ss:0(%ebx)
    movl %ecx, %ss:8(%ebx)
    movl %edx, %ss:12(%ebx)
    movl %esi, %ss:16(%ebx)
    movl %edi, %ss:20(%ebx)
    movl %ebp, %ss:24(%ebx)
    movw %ds, %ss:28(%ebx)
    movw %es, %ss:30(%ebx)
    movw %fs, %ss:32(%ebx)
    movw %gs, %ss:34(%ebx)
    popl %eax
    movl %eax, %ss:4(%ebx)
    popw %ax
    movw %ax, %ss:36(%ebx)
    addl $4, %esp

    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    popl %ebp
    retl

    .section .note.GNU-stack, "", @progbits
