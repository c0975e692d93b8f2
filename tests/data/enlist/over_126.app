.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
               wug application generator - by the wug crew
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
alias: longline
real name: 
fone #: 012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345
skills: 
   
rating of work: 
affilz: 
past affilz: 
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
    send this over to the sysop of @HeadquartersBoardName@ (wug whq, @HeadquartersBoardPhone@
              remember to include 2 - 5 samples of your latest work.       
.ъщДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДДщъ.
