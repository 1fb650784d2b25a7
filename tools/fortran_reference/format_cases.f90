! Writes the reference table of edit-descriptor output: for every case a header with the
! format and the items, the records the run time writes, and an end marker.  The companion
! script generate.py wraps the records in delimiters and writes the test table.
program format_cases
  use, intrinsic :: ieee_arithmetic
  implicit none
  real(8) :: v8(48)
  real(4) :: v4(24)
  integer :: vi(16)
  integer(8) :: vl(4)
  character(40) :: rf(60), rf4(20), inf(18)
  character(60) :: pf(40)
  integer :: i, j, n8, n4, ni, nrf, nrf4, nif, npf

  v8 = [ 0d0, -0d0, 0.125d0, 2.5d0, 3.5d0, 0.5d0, -0.5d0, 1d0, -1d0, 0.1d0, &
         0.09996d0, 0.099996d0, 0.9999d0, 0.99995d0, 9.9995d0, 99.995d0, 999.5d0, 1234.5d0, &
         12345.678d0, -12345.678d0, 1d-5, 1.5d-10, 1d10, 123456789.123d0, 1d15, 1d16, 1d17, &
         1d100, -1d-100, 1d300, 1d-300, huge(1d0), tiny(1d0), 3.141592653589793d0, &
         -3.141592653589793d0, 0.05d0, 0.15d0, 0.25d0, 0.35d0, 2d0/3d0, 1d0/3d0, 0.0049999d0, &
         0.001d0, -0.001d0, 0d0, 0d0, 0d0, 0d0 ]
  v8(45) = tiny(1d0) * 2d0**(-40)   ! a subnormal
  v8(46) = ieee_value(1d0, ieee_positive_inf)
  v8(47) = ieee_value(1d0, ieee_negative_inf)
  v8(48) = ieee_value(1d0, ieee_quiet_nan)
  n8 = 48
  v4 = [ 0.0, -0.0, 0.125, 2.5, 0.1, 1.0, -1.0, 0.09996, 0.9999, 999.5, 12345.678, &
         -12345.678, 1e-5, 1e10, 123456789.0, 3.1415927, 1e-40, huge(1.0), tiny(1.0), &
         2.0/3.0, 0.05, 0.0, 0.0, 0.0 ]
  v4(22) = ieee_value(1.0, ieee_positive_inf)
  v4(23) = ieee_value(1.0, ieee_negative_inf)
  v4(24) = ieee_value(1.0, ieee_quiet_nan)
  n4 = 24
  vi = [ 0, 1, -1, 7, -7, 42, 99, -99, 100, 12345, -12345, 123456, 2147483647, -2147483647-1, 5, 1000 ]
  ni = 16
  vl = [ 0_8, -1_8, 123456789012_8, -9223372036854775807_8 - 1_8 ]

  nrf = 0
  call addr('(F0.0)'); call addr('(F0.2)'); call addr('(F1.0)'); call addr('(F2.0)')
  call addr('(F3.0)'); call addr('(F4.1)'); call addr('(F5.2)')
  call addr('(F8.2)'); call addr('(F10.4)')
  call addr('(F20.10)'); call addr('(E0.3)'); call addr('(E8.3)')
  call addr('(E10.3)'); call addr('(E12.4)'); call addr('(E12.4E3)'); call addr('(E15.7E1)')
  call addr('(E20.12)'); call addr('(ES0.3)'); call addr('(ES12.4)')
  call addr('(ES15.7E3)'); call addr('(EN0.2)'); call addr('(EN12.3)')
  call addr('(G0)'); call addr('(G0.3)'); call addr('(G10.3)')
  call addr('(G12.4)'); call addr('(G12.5E3)'); call addr('(G25.17)')
  call addr('(1PE12.4)'); call addr('(2PE12.4)'); call addr('(-1PE12.4)'); call addr('(1PF10.3)')
  call addr('(1PG12.4)'); call addr('(2PG12.4)'); call addr('(SP,F8.2)')
  call addr('(SP,E12.4)'); call addr('(SP,G0)')
  call addr('(1p,e13.5)'); call addr('(G8.1)')
  call addr('(ES9.1E1)'); call addr('(1PD15.6)')
  ! No digits after the point: a format error unless a positive scale factor leaves one.
  call addr('(E10.0)'); call addr('(D10.0)'); call addr('(G10.0)'); call addr('(E10.0E3)')
  call addr('(1PE10.0)'); call addr('(1PG10.0)'); call addr('(2PE10.0)'); call addr('(-1PD10.0)')

  rf4(1:16) = [character(40) :: '(F0.2)', '(F5.2)', '(F10.4)', '(F12.6)', '(E12.4)', &
      '(E15.8)', '(ES14.6)', '(EN12.3)', '(G0)', '(G0.4)', '(G12.4)', '(G15.7)', '(1PE12.4)', &
      '(F3.0)', '(E0.5)', '(G14.6)']
  rf4(17:18) = [character(40) :: '(E10.0)', '(G10.0)']
  nrf4 = 18

  inf(1:18) = [character(40) :: '(I0)', '(I1)', '(I3)', '(I5)', '(I12)', '(I5.3)', '(I5.0)', &
      '(I0.0)', '(I3.3)', '(SP,I6)', '(B0)', '(B12.10)', '(O8)', '(Z0)', '(Z10.9)', '(G0)', &
      '(G8.2)', '(i4)']
  nif = 18

  ! Items one at a time.
  do j = 1, nrf
    do i = 1, n8
      call case_r8(rf(j), v8(i))
    end do
  end do
  do j = 1, nrf4
    do i = 1, n4
      call case_r4(rf4(j), v4(i))
    end do
  end do
  do j = 1, nif
    do i = 1, ni
      call case_i4(inf(j), vi(i))
    end do
  end do
  do i = 1, 4
    call case_i8('(I0)', vl(i)); call case_i8('(Z0)', vl(i)); call case_i8('(I22)', vl(i))
    call case_i8('*', vl(i))
  end do

  ! List-directed form.
  do i = 1, n8
    call case_r8('*', v8(i))
  end do
  do i = 1, n4
    call case_r4('*', v4(i))
  end do
  do i = 1, ni
    call case_i4('*', vi(i))
  end do
  call case_l('*', .true.); call case_l('*', .false.)
  call case_a('*', 'abc')

  ! Logicals and texts.
  call case_l('(L1)', .true.); call case_l('(L5)', .false.); call case_l('(L)', .true.)
  call case_l('(G0)', .true.); call case_l('(G6.2)', .false.); call case_l('(2X,L3,"|")', .true.)
  call case_a('(A)', 'abc'); call case_a('(A1)', 'abc'); call case_a('(A3)', 'abc')
  call case_a('(A6)', 'abc'); call case_a('(A0)', 'abc'); call case_a('(G0)', 'abc')
  call case_a('(G8.3)', 'abc'); call case_a('(a5,"|")', 'abc')

  ! Positioning, literals, groups, reversion, slash and colon (integer lists).
  npf = 0
  call addp('(I3)'); call addp('(3I3)'); call addp('(2I4,"|")'); call addp('(I3,2(I2,"-"))')
  call addp('(I3,"a",I3,"b")'); call addp('(I3,"a",:,I3,"b")'); call addp('(I3,/)')
  call addp('("x",I2,/,"y",I2,//)'); call addp('(I3,:,/)'); call addp('("<",3(I2,:,","),">")')
  call addp('(1X,I2,5X)'); call addp('(1X,I2,5X,"|")'); call addp('(I2,T10,I2,T3,I2)')
  call addp('(I6,TL3,I2)'); call addp('(I2,TR4,I2)'); call addp('(I2,TL9,I2)')
  call addp('(T5,I2,T1,I1)'); call addp('(2(1X,2I3),"|")'); call addp('(A2, 2 ( I2 , 1x ) )')
  call addp('(2(I2,3("-",I1)))'); call addp('(''it''''s'',I2)'); call addp('("say ""hi""",I2)')
  call addp('(4Habcd,I2)'); call addp('( I3 , 2X , I3 )'); call addp('(i3 i3)')
  call addp('(I2,2/,I2)'); call addp('(I3,3X)'); call addp('(10X,"x",T3,"y")')
  call addp('(I2,:,"never")'); call addp('("<",I1,(2(I1,"-")),">")'); call addp('(" ",2(I1," "),/," end",I3)')
  do j = 1, npf
    call case_list(pf(j), vi(2:8), 1)
    call case_list(pf(j), vi(2:8), 3)
    call case_list(pf(j), vi(2:8), 7)
  end do
  call case_list('("no data")', vi, 0)
  call case_list('(/)', vi, 0)
  call case_list('(I3)', vi, 0)

  ! Format errors and item mismatches.
  call case_r8('(I5)', 1d0); call case_i4('(F5.2)', 1); call case_a('(I3)', 'x')
  call case_l('(I3)', .true.); call case_r8('(F5)', 1d0)
  call case_r8('(I5,Q)', 1d0); call case_r8('(F5.2', 1d0); call case_i4('(I2,,I2)', 1)
  call case_i4('(T0,I2)', 1); call case_i4('(2I2.3)', 1); call case_i4('("abc")', 1)
  call case_r8('(-4PE10.4)', 1.5d0); call case_r8('(5PE10.3)', 1.5d0); call case_i4('(I)', 1)

contains

  subroutine addr(f)
    character(*), intent(in) :: f
    nrf = nrf + 1
    rf(nrf) = f
  end subroutine

  subroutine addp(f)
    character(*), intent(in) :: f
    npf = npf + 1
    pf(npf) = f
  end subroutine

  ! Header lines: the format and the items (kind and exact value).
  subroutine head(f)
    character(*), intent(in) :: f
    write(*, '(A)') 'F ' // trim(f)
  end subroutine

  subroutine records_follow()
    write(*, '(A)') 'O'
  end subroutine

  subroutine finish(ios)
    integer, intent(in) :: ios
    if (ios /= 0) then
      write(*, '(A)') 'X'
    else
      write(*, '(A)') 'E'
    end if
  end subroutine

  ! A trial write to an internal file tells whether the run time rejects the case; only a
  ! case that passes is written to the output.
  subroutine case_r8(f, x)
    character(*), intent(in) :: f
    real(8), intent(in) :: x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,ES26.17E3)') 'I r8 ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  subroutine case_r4(f, x)
    character(*), intent(in) :: f
    real(4), intent(in) :: x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,ES17.8E2)') 'I r4 ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  subroutine case_i4(f, x)
    character(*), intent(in) :: f
    integer, intent(in) :: x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,I0)') 'I i4 ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  subroutine case_i8(f, x)
    character(*), intent(in) :: f
    integer(8), intent(in) :: x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,I0)') 'I i8 ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  subroutine case_l(f, x)
    character(*), intent(in) :: f
    logical, intent(in) :: x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,L1)') 'I l ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  subroutine case_a(f, x)
    character(*), intent(in) :: f, x
    character(400) :: buf(40)
    integer :: ios
    call head(f)
    write(*, '(A,A)') 'I a ', x
    if (f == '*') then
      call records_follow()
      write(*, *) x
      ios = 0
    else
      write(buf, f, iostat=ios) x
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) x
    end if
    call finish(ios)
  end subroutine

  ! The first n integers of v under f (a text item first when f starts with an A).
  subroutine case_list(f, v, n)
    character(*), intent(in) :: f
    integer, intent(in) :: v(:), n
    character(400) :: buf(40)
    integer :: ios, k
    call head(f)
    if (index(f, '(A2') == 1) then
      write(*, '(A)') 'I a ab'
      do k = 1, n
        write(*, '(A,I0)') 'I i4 ', v(k)
      end do
      write(buf, f, iostat=ios) 'ab', v(1:n)
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) 'ab', v(1:n)
    else
      do k = 1, n
        write(*, '(A,I0)') 'I i4 ', v(k)
      end do
      write(buf, f, iostat=ios) v(1:n)
      if (ios == 0) call records_follow()
      if (ios == 0) write(*, f) v(1:n)
    end if
    call finish(ios)
  end subroutine

end program format_cases
