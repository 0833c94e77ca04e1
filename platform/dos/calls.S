# Software interrupts with a register image in memory. The image lies in the
# data segment, which is also the stack segment, so it stays reachable through
# SS whatever the interrupt returns in DS.

    .code16
    .text

# IMAGE_INTERRUPT number, si, di, ds, es, flags: a routine that issues INT
# number with the registers of the image its one argument points to, and
# writes what the interrupt returned back into the image. The arguments are
# the byte offsets of those fields in the image (di left blank when the image
# has none); AX, BX, CX and DX lie at 0, 2, 4 and 6 in every image, and the
# flags are only read back.
.macro IMAGE_INTERRUPT number, si, di, ds, es, flags
    pushl %ebp
    movl %esp, %ebp
    pushal
    pushw %ds
    pushw %es

    movl 8(%ebp), %ebx
    pushl %ebx                          # the image, found again after the call
    movw 0(%ebx), %ax
    movw 4(%ebx), %cx
    movw 6(%ebx), %dx
    movw \si(%ebx), %si
.ifnb \di
    movw \di(%ebx), %di
.endif
    movw \es(%ebx), %es
    pushw \ds(%ebx)                     # DS last: the image is read through it
    movw 2(%ebx), %bx
    popw %ds

    int $\number

    pushfw
    pushl %ebx
    movl 6(%esp), %ebx                  # the image
    movw %ax, %ss:0(%ebx)
    movw %cx, %ss:4(%ebx)
    movw %dx, %ss:6(%ebx)
    movw %si, %ss:\si(%ebx)
.ifnb \di
    movw %di, %ss:\di(%ebx)
.endif
    movw %ds, %ss:\ds(%ebx)
    movw %es, %ss:\es(%ebx)
    popl %eax
    movw %ax, %ss:2(%ebx)
    popw %ax
    movw %ax, %ss:\flags(%ebx)
    addl $4, %esp

    popw %es
    popw %ds
    popal
    popl %ebp
    retl
.endm

# void dosInterrupt21(DosRegisters* image)
# image: ax 0, bx 2, cx 4, dx 6, si 8, di 10, ds 12, es 14, flags 16
# Only the installation calls DOS: in MORVANE.EXE this goes with its code to
# the transient part (morvane.ld).
    .section .install_text, "ax"
    .globl dosInterrupt21
dosInterrupt21:
    IMAGE_INTERRUPT 0x21, si=8, di=10, ds=12, es=14, flags=16

    .text

# void biosInterrupt13(DiskRegisters* image)
# image: ax 0, bx 2, cx 4, dx 6, es 8, si 10, ds 12, flags 14
    .globl biosInterrupt13
biosInterrupt13:
    IMAGE_INTERRUPT 0x13, si=10, ds=12, es=8, flags=14

# void biosTeletype(uint32_t character)
# Video BIOS INT 10h AH=0Eh on the active page; some BIOSes change more
# registers than they should here, so all of them are kept.
    .globl biosTeletype
biosTeletype:
    pushl %ebp
    movl %esp, %ebp
    pushal
    pushw %ds
    pushw %es
    movb $0x0F, %ah                     # active page into BH
    int $0x10
    movb 8(%ebp), %al
    movb $0x0E, %ah
    movb $0x07, %bl
    int $0x10
    popw %es
    popw %ds
    popal
    popl %ebp
    retl

# void portOut8(uint32_t port, uint32_t value)
    .globl portOut8
portOut8:
    movw 4(%esp), %dx
    movb 8(%esp), %al
    outb %al, %dx
    retl

    .section .note.GNU-stack, "", @progbits
